#!/bin/sh
# Runs the reader targets of a fuzz build, each for a given time, from its
# kept inputs (tests/fuzz/corpus/<target> and tests/fuzz/regressions/<target>).
#
#   fuzz/run.sh BUILD SECONDS PARALLEL [TARGET ...]
#
# With SECONDS empty, the run takes about FUZZ_TOTAL seconds in all (240 when
# unset): the targets run PARALLEL at a time, and each gets its share of the
# total, at least 5 seconds. A machine with few cores fuzzes each target
# for less time rather than the phase taking longer.
#
# New inputs go to BUILD/fuzz-work/<target>/corpus (never into the source
# tree); an input that makes a target fail is kept in
# BUILD/fuzz-work/<target>/findings/ and its report in .../log. Without
# TARGET names every vtfuzz_* program of the build runs; PARALLEL of them at
# a time. The exit code is non-zero when any target found something.
set -u
build=$(cd "$1" && pwd)
seconds=$2
parallel=$3
shift 3
src=$(cd "$(dirname "$0")/.." && pwd)
targets="$*"
if [ -z "$targets" ]; then
  targets=$(cd "$build/fuzz" && ls vtfuzz_* | sed 's/^vtfuzz_//')
fi
count=$(echo $targets | wc -w)
[ "$parallel" -ge 1 ] 2>/dev/null || parallel=1
if [ -z "$seconds" ]; then
  rounds=$(( (count + parallel - 1) / parallel ))
  seconds=$(( ${FUZZ_TOTAL:-240} / rounds ))
  [ "$seconds" -ge 5 ] || seconds=5
  echo "fuzz: $count targets, $parallel at a time, $seconds s each (about ${FUZZ_TOTAL:-240} s in all)"
fi

run_one() {
  t=$1
  work="$build/fuzz-work/$t"
  mkdir -p "$work/corpus" "$work/findings"
  dirs="$work/corpus"
  for d in "$src/tests/fuzz/corpus/$t" "$src/tests/fuzz/regressions/$t"; do
    [ -d "$d" ] && dirs="$dirs $d"
  done
  # shellcheck disable=SC2086
  "$build/fuzz/vtfuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" $dirs >"$work/log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: ${execs:-?} executions, no finding"
  else
    echo "fuzz $t: FINDING (exit $rc) after ${execs:-?} executions; see $work/log"
    grep -m 3 -E "ERROR|runtime error|SUMMARY" "$work/log" | sed 's/^/  /'
  fi
  return $rc
}

export build seconds src
failed=0
running=0
pids=""
results=$(mktemp)
for t in $targets; do
  (run_one "$t" >>"$results"; echo $? >"$build/fuzz-work/$t.rc") &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait
    running=0
  fi
done
wait
cat "$results"
rm -f "$results"
for t in $targets; do
  rc=$(cat "$build/fuzz-work/$t.rc" 2>/dev/null || echo 1)
  [ "$rc" -eq 0 ] || failed=$((failed + 1))
done
echo "fuzz: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
