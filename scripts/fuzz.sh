#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-sanitize (the
# sanitized build, whose libraries carry the fuzzer's coverage; after
# scripts/test.sh --sanitize nothing is left to build) and runs each for a
# while inside a loopback-only network namespace, starting from its
# checked-in seed corpus.
# Targets run side by side, TARVEL_JOBS at a time. Each target fuzzes
# without leak checking for the time given, then replays its seeds and the
# newest inputs of its grown corpus (TARVEL_FUZZ_REPLAY_INPUTS, default 32)
# with leaks checked and with each reset of a show between two inputs
# checked (the full unwinder the leak suppressions need makes that pass
# slow, so it is not done on every fuzzed input). A finding (crash,
# sanitizer report, leak, timeout) stops that target, keeps the input under
# build-sanitize/fuzz-work/<target>/findings/ and fails the run; the input of a
# crash or sanitizer report runs once more with allocation stacks, which
# fuzzing leaves out (finding.log beside it). For each target the run prints
# the inputs fuzzed and the inputs per second.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
#   e.g. scripts/fuzz.sh 600                 every target for 10 minutes
#        scripts/fuzz.sh 30 router showfile  two targets (names without fuzz_)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

# shellcheck source=scripts/common.sh
source scripts/common.sh
build="${TARVEL_FUZZ_BUILD_DIR:-$root/build-sanitize}"

cmake --preset sanitize -B "$build" >/dev/null
cmake --build "$build" --parallel "$build_jobs" --target "${targets[@]/#/fuzz_}"

work="$build/fuzz-work"
# The targets write settings and logs: each gets a home of its own (one
# settings file shared by targets running side by side would carry one
# target's stored positions into another's simulators). The homes are in
# memory where the machine has a tmpfs: the router target saves the
# settings file, synced to disk, after some of its inputs.
homes="$work/homes"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  homes="$(mktemp -d /dev/shm/tarvel-fuzz.XXXXXX)"
  trap 'rm -rf "$homes"' EXIT
fi
rm -rf "$work/home" "$work/homes"
export QT_QPA_PLATFORM=offscreen
sanitizer_environment
# How many of the newest inputs of a grown corpus the leak check replays
# (with the seeds); every allocation there is unwound in full, which is slow.
replay_inputs="${TARVEL_FUZZ_REPLAY_INPUTS:-32}"
# The entropic schedule counts, after every mutated input, how often each
# feature it covered was seen and looks each one up in its list of rare
# features; that list sheds its most frequent features only once they were
# seen more often than this (libFuzzer's default: 255), keeping at least the
# 100 rarest. For the targets that run much of the show per input (thousands
# of features) the look-ups took about a third of the run; 32 keeps the
# schedule with its 100 rarest features and keeps the list short.
rare_below="${TARVEL_FUZZ_RARE_BELOW:-32}"
# libFuzzer reports and keeps a finding itself (no abort_on_error).
fuzz_asan="$asan_fuzzing:$asan_checks"
leak_asan="$asan_leak_check:$asan_full_stacks:$asan_checks"

# One target: its logs (log: fuzzing, leaks.log: the leak check) and
# findings go to fuzz-work/<target>/.
fuzz_one() {
  local target="$1"
  local dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/findings" # the corpus grows; the checked-in seeds stay as they are
  rm -f "$dir/leaks.log" "$dir/finding.log"
  local home="$homes/$target"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/tmp"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
         XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp"
  # -reload=0: no other process adds to this corpus, so libFuzzer need not
  # list its folder again every second.
  local args=(-timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/findings/"
              "-entropic_feature_frequency_threshold=$rare_below" -reload=0)
  local corpora=("$dir/corpus" "$root/fuzz/corpus/$target")
  if [ -f "fuzz/fuzz_$target.dict" ]; then
    # A target whose input carries router commands also gets the router's words.
    cat "fuzz/fuzz_$target.dict" > "$dir/dict"
    if [ "$target" = showserver ]; then cat fuzz/fuzz_router.dict >> "$dir/dict"; fi
    args+=(-dict="$dir/dict")
  fi
  if ! ASAN_OPTIONS="$fuzz_asan" run_isolated "$build/fuzz/fuzz_$target" "${args[@]}" -detect_leaks=0 \
    -max_total_time="$seconds" "${corpora[@]}" >"$dir/log" 2>&1; then
    # Fuzzing keeps no allocation stacks: the input of a crash or sanitizer
    # report runs once more with them (finding.log).
    local input
    input="$(sed -n 's/.*Test unit written to \(.*crash-[0-9a-f]*\)$/\1/p' "$dir/log" | tail -1)"
    if [ -n "$input" ] && [ -f "$input" ]; then
      ASAN_OPTIONS="$leak_asan" run_isolated "$build/fuzz/fuzz_$target" "${args[@]}" -runs=1 "$input" \
        >"$dir/finding.log" 2>&1 || true
    fi
    return 1
  fi
  # The replay: the seeds and the newest inputs of the grown corpus, each run
  # once with leaks checked and each reset of a show checked too.
  local replay="$dir/replay"
  rm -rf "$replay"
  mkdir -p "$replay"
  cp "$root/fuzz/corpus/$target"/* "$replay"/
  local newest
  mapfile -t newest < <(find "$dir/corpus" -type f -printf '%T@ %p\n' | sort -rn | cut -d' ' -f2-)
  if [ ${#newest[@]} -gt 0 ]; then cp "${newest[@]:0:$replay_inputs}" "$replay"/; fi
  ASAN_OPTIONS="$leak_asan" TARVEL_FUZZ_CHECK_RESET=1 run_isolated "$build/fuzz/fuzz_$target" "${args[@]}" \
    -runs=0 "$replay" >"$dir/leaks.log" 2>&1
}

# "<inputs> inputs, <n> inputs/s" from a libFuzzer log's final statistics.
rate() {
  awk '/^stat::number_of_executed_units:/ { n = $2 }
       /^stat::average_exec_per_sec:/ { r = $2 }
       END { printf "%s inputs, %s inputs/s", n, r }' "$1"
}

# Up to $jobs targets at a time.
declare -A pids
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz.sh: $target for ${seconds} s"
  fuzz_one "$target" &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  log="$work/$target/log"
  if wait "${pids[$target]}"; then
    echo "fuzz.sh: $target: fuzzed $(rate "$log"); replayed $(rate "$work/$target/leaks.log" | cut -d, -f1) with leak check; no finding"
  else
    if [ -f "$work/$target/leaks.log" ]; then log="$work/$target/leaks.log"; fi
    if [ -f "$work/$target/finding.log" ]; then log="$work/$target/finding.log"; fi
    echo "fuzz.sh: $target FAILED; input and log in $work/$target/" >&2
    tail -40 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
