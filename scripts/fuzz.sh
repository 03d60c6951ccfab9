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

for target in config_fuzz city_label_fuzz text_lines_fuzz whole_run_fuzz; do
  name=${target%_fuzz}
  # Room for a few dozen USERS records besides a configuration and a footer.
  max_len=()
  [ "$target" != whole_run_fuzz ] || max_len=(-max_len=16384)
  bin=build/fuzz/fuzz/$target
  work=build/fuzz/corpus/$name
  findings=build/fuzz/findings/$name
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  if compgen -G "fuzz/regressions/$name/*" >/dev/null; then
    echo "== $target: replaying regression inputs"
    "$bin" fuzz/regressions/$name/*
  fi
  echo "== $target: fuzzing for ${seconds}s"
  log=build/fuzz/$name.log
  if ! "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=1 \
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
