# The timing helpers the benchmark scripts share, sourced by them.

# Wall time of one command in seconds, its output discarded.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
