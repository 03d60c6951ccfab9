#!/usr/bin/env bash
# The screen a caller sees: the ANSI bulletin, played into a real terminal
# (tmux) after mapping code page 437 to Unicode, shows the same characters as
# the IBM bulletin line for line, and the colours the bulletin means at a few
# key cells. Usage: ansi_screen_test.sh QUARLEN_BINARY
#
# With --screen ANSI_FILE SCREEN_FILE it only plays ANSI_FILE (code page 437)
# into the same terminal, as the test does, and writes the screen as tmux
# shows it, with its colours (capture-pane -e), to SCREEN_FILE: the
# terminal's side of the web page's browser test.
set -euo pipefail
# scripts/test.sh installs both; a developer without them sees a skip.
for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping"; exit 77; }
done

work=$(mktemp -d)
socket="quarlen-screen-$$"
trap 'tmux -u -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# play FILE: shows the code page 437 FILE on a fresh 80-column terminal and
# leaves what it shows in screen.txt, and with its colours in
# screen-colours.txt, both in the current folder.
play() {
  iconv -f CP437 -t UTF-8 "$1" > played.txt
  tmux -u -L "$socket" kill-server 2>/dev/null || true
  tmux -u -L "$socket" -f /dev/null new-session -d -x 80 -y 60 \
    "stty -onlcr 2>/dev/null; cat played.txt; exec sleep 3600"
  # The terminal draws in its own time, and on a loaded machine that can
  # take long: look again until the whole bulletin (down to its closing
  # line) is on the screen. The bound is there only so that a terminal that
  # never draws it ends the test with a reason before ctest's timeout does.
  local shown=no
  for _ in $(seq 1000); do
    tmux -u -L "$socket" capture-pane -p -t 0 > screen.txt
    if grep -q '^╚═' screen.txt; then
      shown=yes
      break
    fi
    sleep 0.1
  done
  [ "$shown" = yes ] || { echo "the bulletin's closing line never reached the screen"; exit 1; }
  tmux -u -L "$socket" capture-pane -p -e -t 0 > screen-colours.txt
  tmux -u -L "$socket" kill-server
}

if [ "${1:-}" = --screen ]; then
  cp "$2" "$work/shown.ans"
  out=$(realpath "$3")
  cd "$work"
  play shown.ans
  cp screen-colours.txt "$out"
  exit 0
fi

quarlen=$(realpath "$1")
cd "$work"

python3 - <<'PY'
def record(city, count):
    r = bytearray(b' ' * 400)
    r[25:49] = city.encode().ljust(24)
    r[107] = 50
    return bytes(r) * count
cities = [("WORCESTER, MA", 12), ("SAN JOSE CA", 9), ("TORONTO ONTARIO", 7),
          ("NEW YORK NY", 7), ("AYER MA", 3), ("SPRINGFIELD, MASS 01101", 1),
          ("NASHUA, NH", 1)]
open("USERS", "wb").write(b"".join(record(c, n) for c, n in cities))
PY

# One title of even length (both styles centre it alike) and one of odd
# length (the ANSI title stands one column further left).
check() {
  local title=$1 shift_expected=$2
  printf '%s\r\n' USERS BLT NUL 0 0 "$title" MA > quarlen.cnf
  "$quarlen" quarlen.cnf /g > /dev/null
  iconv -f CP437 -t UTF-8 BLT > ibm.txt
  play BLTg

  # The IBM file, with its lines as the screen shows them.
  tr -d '\r' < ibm.txt | sed 's/ *$//' > expected.txt
  sed 's/ *$//' screen.txt | head -n "$(wc -l < expected.txt)" > shown.txt

  if [ "$shift_expected" = no ]; then
    diff -u expected.txt shown.txt
  else
    # Only the title line (line 5 of the IBM header) differs: one column left.
    diff <(sed '5d' expected.txt) <(sed '5d' shown.txt)
    local want got
    want=$(sed -n 5p expected.txt | sed 's/^║ /║/; s/║$/ ║/')
    got=$(sed -n 5p shown.txt)
    [ "$want" = "$got" ] || { echo "title line: want [$want] got [$got]"; exit 1; }
  fi

  # Colours at key cells: the top border bold blue, the title bold yellow,
  # the first count bold yellow, the first label bold cyan.
  # (tmux reports bold and each colour as separate sequences; the bold set on
  # the border line stays in effect below it.)
  sed -n 4p screen-colours.txt | grep -q $'^\e\\[1m\e\\[34m\e\\[40m' ||
    { echo "top border not bold blue on black"; exit 1; }
  sed -n 5p screen-colours.txt | grep -q $'33m *What Cities' ||
    { echo "title not yellow"; sed -n 5p screen-colours.txt | cat -v; exit 1; }
  sed -n 9p screen-colours.txt | grep -q $'33m *12' || { echo "first count not yellow"; exit 1; }
  sed -n 9p screen-colours.txt | grep -q $'36mWORCESTER, MA' || { echo "label not cyan"; exit 1; }
}

check "Quiet Cove" no
check "Quiet Cove!" yes
echo "the ANSI bulletin shows as its IBM twin"
