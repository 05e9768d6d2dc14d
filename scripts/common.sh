# Sourced by the scripts that build and run tests or fuzz targets, with
# $root set to the checkout: installs what is missing, sets up the compiler
# cache and the job count, and defines run_isolated.

bash "$root/scripts/install-deps.sh"

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
# On a miss ccache would first run the preprocessor to look the file up once
# more, which cost about a third more processor time than the compile alone
# on a cold cache; in depend mode it takes the included files from the
# compiler's own dependency output (Ninja asks for it) and compiles once.
export CCACHE_DEPEND=1
# TARVEL_JOBS caps the build and test parallelism (default: every core).
jobs="${TARVEL_JOBS:-$(nproc)}"
# Builds run one compile more than there are cores, so that a core whose
# compile waits for the disk (the compiler cache, a link) has another to go
# on with: on two cores 6 % less time. TARVEL_JOBS caps this too.
build_jobs="${TARVEL_JOBS:-$(($(nproc) + 1))}"
# Tests run four to a job: most of a test's time is spent waiting (for a
# peer, a process, a timer or a display). On two cores, three to a core left
# the plain suite's cores 42 % idle (four and a half: the plain suite in 183 s
# instead of 268 s, the sanitized one in 278 s instead of 321 s). No more
# than one test per 512 MiB of available memory (a sanitized test with its
# peers can take a few hundred MiB). TARVEL_TEST_JOBS sets the number itself.
test_jobs="${TARVEL_TEST_JOBS:-$((jobs * 4))}"
if [ -z "${TARVEL_TEST_JOBS:-}" ] && [ -r /proc/meminfo ]; then
  memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / 524288) }' /proc/meminfo)
  if [ "${memory_jobs:-0}" -ge 2 ] && [ "$memory_jobs" -lt "$test_jobs" ]; then test_jobs="$memory_jobs"; fi
fi

# The sanitizers' settings: a finding ends the program with an error; leaks
# are checked at exit (reports of the address checks inside third-party
# libraries: scripts/sanitizer/asan.supp). Allocation stacks are unwound by
# frame pointers, which the libraries we do not build lack: a stack ends at
# the first frame inside one of them. The suppressions of leaks inside Qt
# (scripts/sanitizer/lsan.supp) match by Qt's own entry points, so they need
# asan_full_stacks, the full unwinder, which costs a table-driven stack walk
# on every allocation and release (a test runs up to twice as long). Tests
# that reach such a leak ask for it ("// test-leak-stacks: full", see
# tests/CMakeLists.txt), as does the leak-checked replay of scripts/fuzz.sh;
# the leaks that every test would reach are kept from the report in code
# instead (UnreportedAllocations, tests/framework/startup/). scripts/fuzz.sh
# fuzzes with asan_fuzzing (no leak check) and checks leaks in one pass over
# the corpus at the end.
asan_checks="strict_string_checks=1:check_initialization_order=1"
asan_leak_check="detect_leaks=1"
asan_full_stacks="fast_unwind_on_malloc=0"
# A smaller quarantine lets freed memory be reused sooner, while it is
# still in the processor's caches, instead of faulting in fresh pages for
# every allocation; 2 MiB still covers far more than one input allocates
# (the router target: about 60 KiB in about 750 allocations per input).
# While fuzzing, blocks keep no allocation and release stacks
# (malloc_context_size=0): unwinding and storing both stacks of every block
# took about an eighth of a fuzzing run (a smaller depth saves nothing
# measurable: every stack is still unwound and stored). The checks are the
# same; scripts/fuzz.sh runs a finding's input once more with those stacks
# for its report.
asan_fuzzing="detect_leaks=0:quarantine_size_mb=2:malloc_context_size=0"
sanitizer_environment() {
  export ASAN_OPTIONS="$asan_leak_check:abort_on_error=1:$asan_checks:suppressions=$root/scripts/sanitizer/asan.supp"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer/lsan.supp:print_suppressions=0"
}

# run_isolated COMMAND... runs a command inside a private network namespace
# that has only the loopback interface, so nothing it does can reach another
# machine. Our own shared tool is used when it is beside the checkout,
# otherwise the same steps here.
run_isolated() {
  local isolated="$root/../shared/tools/isolated"
  if [ "${TARVEL_ISOLATED:-}" = 1 ]; then
    "$@"
  elif [ -x "$isolated" ]; then
    "$isolated" "$@"
  else
    local unshare_args=(--net)
    if [ "$(id -u)" -ne 0 ]; then unshare_args=(--map-root-user --net); fi
    # As a user the user namespace is tried on its own first: where it is
    # refused, that is the step to name. unshare's own message is shown.
    local step="${unshare_args[*]}" said causes="no right to make a network namespace here (root without"
    causes+=" CAP_SYS_ADMIN, or a container that withholds it)"
    if [ "${unshare_args[0]}" = --map-root-user ] && ! said="$(unshare --map-root-user true 2>&1)"; then
      step="--map-root-user (the user namespace)"
      causes="user namespaces are switched off (sysctl kernel.unprivileged_userns_clone=0 or"
      causes+=" user.max_user_namespaces=0, or an AppArmor restriction), or this runs in a chroot,"
      causes+=" where the kernel refuses them (enter the root through a mount namespace of its own)"
    elif ! said="$(unshare "${unshare_args[@]}" true 2>&1)"; then
      :
    else
      step=
    fi
    if [ -n "$step" ]; then
      echo "cannot create a loopback-only network namespace: unshare $step failed: ${said:-no message}" >&2
      echo "  usual causes: $causes" >&2
      echo "refusing to run unisolated" >&2
      exit 97
    fi
    unshare "${unshare_args[@]}" -- bash -c '
      set -e
      ip link set lo up
      ip link set lo multicast on
      ip route add 224.0.0.0/4 dev lo
      ip route add broadcast 255.255.255.255 dev lo table local 2>/dev/null || ip route add 255.255.255.255/32 dev lo
      export TARVEL_ISOLATED=1
      exec "$@"' isolated "$@"
  fi
}
