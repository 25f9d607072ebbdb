#!/usr/bin/env bash
# The test suite under the sanitizers (Clang):
#   asan  every test, with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan  the worker, the exchange, the sessions (two at once among them),
#         the serial and network links (a printer thread on a pty),
#         the port library and the USB port file tests, and qvctl's (which
#         works on several printers at once), with ThreadSanitizer
# Usage: scripts/sanitizers.sh [asan] [tsan]   (both when none is named)
# Build folders: build-asan and build-tsan (QV_BUILD_PREFIX replaces "build",
# e.g. /tmp/qv gives /tmp/qv-asan). Any sanitizer report fails the run, one
# from a program a test starts (qvmenu, qvctl, qvsettings, qvprinter-sim)
# included: a report ends its program with exit status 66, which no program
# of ours uses, and the tests' subprocess runner and simulator harness
# (tests/support) fail the test that started a program ending so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh
use_ccache "$root"
prefix=${QV_BUILD_PREFIX:-$root/build}
# llvm-symbolizer (of llvm-14) for readable reports.
export PATH=$PATH:/usr/lib/llvm-14/bin
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
# The tests mostly wait for the printer's pauses and time-outs, not for the
# processor: twice as many at once as there are builds.
test_jobs=${QV_TEST_JOBS:-$((2 * jobs))}
# The exit status of a program that a sanitizer stopped; the same number as
# qv::test::kSanitizerExitCode (tests/support/ChildProcess.h).
sanitizer_exit=66

# Under ThreadSanitizer every report also goes to a file of its own (programs
# started by the tests included, whose output the tests may not show); a
# report fails the run.
check_reports() {
  local dir=$1 found=0
  for f in "$dir"/report.*; do
    [ -e "$f" ] || continue
    found=1
    echo "==== sanitizer report $f"
    cat "$f"
  done
  return $found
}

run_asan() {
  local build=$prefix-asan
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=address,undefined -DQV_BUILD_BENCH=OFF $(ccache_cmake_args) || return 1
  cmake --build "$build" -j"$jobs" || return 1
  # An exception thrown through QApplication::notify (the test of a failing
  # handler) leaves the mouse event Qt copied unfreed: Qt's frames have no
  # unwind cleanup. That test runs without leak detection; everything else,
  # the windows included, with it.
  local qt_unwind='^NoticeWindows\.ErrorInAHandlerIsShownAndTheProgramGoesOn$'
  local status=0
  # Reports go to standard error here: with log_path the runtime opens its
  # log through umockdev's preload library before that is ready, and the USB
  # tests crash at start. A report ends its program with $sanitizer_exit.
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:exitcode=$sanitizer_exit"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=$sanitizer_exit"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0:exitcode=$sanitizer_exit"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$test_jobs" -E "$qt_unwind" || status=1
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -R "$qt_unwind" || status=1
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  return $status
}

run_tsan() {
  local build=$prefix-tsan reports=$prefix-tsan/reports
  # The runtime is linked statically (its shared form crashes at start here).
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF -DQV_BUILD_WINDOWS=OFF $(ccache_cmake_args) || return 1
  local targets=(exchange_tests menu_tests session_tests link_tests vxr_rw_library_tests vxr_rw_unit_tests qvctl_tests)
  cmake --build "$build" -j"$jobs" --target "${targets[@]}" || return 1
  rm -rf "$reports" && mkdir -p "$reports"
  local status=0
  # Only the programs built above: the others' tests stand as *_NOT_BUILT,
  # the corpus replays as missing programs.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=$sanitizer_exit:log_path=$reports/report:log_exe_name=1" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$test_jobs" -E '_NOT_BUILT$|_replay$|^qvmenu_tests$' || status=1
  check_reports "$reports" || status=1
  return $status
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan)
status=0
for step in "${steps[@]}"; do
  start=$SECONDS
  case $step in
    asan) run_asan || status=1 ;;
    tsan) run_tsan || status=1 ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
  echo "sanitizers: $step took $((SECONDS - start)) s"
done
exit $status
