#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (default 30 s,
# or the first argument), after replaying the kept regression inputs. Fails
# on any finding; a crash input is left in build/fuzz/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

bash scripts/install-deps.sh build fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The other packages' user bases, four record decoders and the TOML file, run a third as long
# each: their inputs are small and their paths few.
base_targets="synchronet_tab_fuzz synchronet_dat_fuzz wwiv_fuzz mystic_fuzz icy_board_fuzz"
base_seconds=$(( seconds / 3 > 5 ? seconds / 3 : 5 ))

for target in config_fuzz city_label_fuzz text_lines_fuzz whole_run_fuzz $base_targets; do
  name=${target%_fuzz}
  run_seconds=$seconds
  case " $base_targets " in *" $target "*) run_seconds=$base_seconds ;; esac
  # Room for a few dozen USERS records besides a configuration and a footer,
  # and for a few records of the other bases.
  max_len=()
  [ "$target" != whole_run_fuzz ] || max_len=(-max_len=16384)
  case " $base_targets " in *" $target "*) max_len=(-max_len=8192) ;; esac
  bin=build/fuzz/fuzz/$target
  work=build/fuzz/corpus/$name
  findings=build/fuzz/findings/$name
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  if compgen -G "fuzz/regressions/$name/*" >/dev/null; then
    echo "== $target: replaying regression inputs"
    "$bin" fuzz/regressions/$name/*
  fi
  echo "== $target: fuzzing for ${run_seconds}s"
  log=build/fuzz/$name.log
  if ! "$bin" -max_total_time="$run_seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
    "${max_len[@]}" -artifact_prefix="$findings/" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    # The whole report and the input, so that a finding on a machine that is
    # gone can still be replayed: base64 -d into fuzz/regressions/NAME/.
    grep -v '^#[0-9]' "$log" | tail -n 80
    for input in "$findings"/*; do
      [ -f "$input" ] && echo "$target finding $(basename "$input"), base64: $(base64 -w0 "$input")"
    done
    exit 1
  fi
  tail -n 12 "$log"
done
echo "fuzzing found nothing"
