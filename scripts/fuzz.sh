#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz (only
# they and the libraries they link) and runs each for a while inside a
# loopback-only network namespace, starting from its checked-in seed corpus.
# Targets run side by side, TARVEL_JOBS at a time. A finding (crash,
# sanitizer report, leak, timeout) stops that target, keeps the input under
# build-fuzz/fuzz-work/<target>/findings/ and fails the run.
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
build="${TARVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"

# The targets write settings and logs: give them their own home.
work="$build/fuzz-work"
home="$work/home"
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/tmp"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen
sanitizer_environment
# libFuzzer reports and keeps a finding itself.
export ASAN_OPTIONS="${ASAN_OPTIONS/abort_on_error=1:/}"

# One target: its log and findings go to fuzz-work/<target>/.
fuzz_one() {
  local target="$1"
  local dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/findings" # the corpus grows; the checked-in seeds stay as they are
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$dir/findings/")
  if [ -f "fuzz/fuzz_$target.dict" ]; then args+=(-dict="$root/fuzz/fuzz_$target.dict"); fi
  run_isolated "$build/fuzz/fuzz_$target" "${args[@]}" "$dir/corpus" "$root/fuzz/corpus/$target" >"$dir/log" 2>&1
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
  if wait "${pids[$target]}"; then
    echo "fuzz.sh: $target: $(grep -E '^stat::number_of_executed_units' "$work/$target/log" | tr -d '\n') no finding"
  else
    echo "fuzz.sh: $target FAILED; input and log in $work/$target/" >&2
    tail -40 "$work/$target/log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
