#!/usr/bin/env bash
# Runs every fuzz target (fuzz/) with libFuzzer for a bounded time, each
# from a scratch copy of its corpus so that fuzz/corpus is only
# read. CI runs it as a smoke test; a longer run finds more.
# Usage: scripts/fuzz.sh [SECONDS-PER-TARGET [TARGET...]]   (20 s, all targets)
# Build folder: build-fuzz (QV_BUILD_PREFIX replaces "build"). A crash, leak,
# time-out or failed check leaves its input in build-fuzz/artifacts/<target>/
# and fails the run; the last line of each target gives its executions and
# coverage. The targets run side by side, one a core (at most two).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh
use_ccache "$root"
prefix=${QV_BUILD_PREFIX:-$root/build}
# llvm-symbolizer (of llvm-14) for readable reports.
export PATH=$PATH:/usr/lib/llvm-14/bin
build=$prefix-fuzz
seconds=${1:-20}
shift || true
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_WINDOWS=OFF $(ccache_cmake_args)
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Longest input per target: whole menus and menu images are large.
max_len() {
  case $1 in
    fuzz_menu|fuzz_menu_image) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

# The harnesses' scratch files: in memory where possible, and removed even
# after a crash.
scratch_files=$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)/qvfuzz.XXXXXX")
trap 'rm -rf "$scratch_files"' EXIT
export TMPDIR=$scratch_files

# One target a core at a time: each runs its full time, side by side with
# another, and the summary keeps the targets' order.
run_target() {
  local t=$1 scratch=$build/scratch/$1 artifacts=$build/artifacts/$1 log=$build/$1.log rc=0
  rm -rf "$scratch" && mkdir -p "$scratch" "$artifacts"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$scratch" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  echo "$rc" >"$build/$t.status"
}

echo "== ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $t: ${seconds} s"
  rm -f "$build/$t.status"
  run_target "$t" &
  running=$((running + 1))
done
wait || true

status=0
summary=()
for t in "${targets[@]}"; do
  log=$build/$t.log
  artifacts=$build/artifacts/$t
  rc=$(cat "$build/$t.status" 2>/dev/null || echo "?")
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" != 0 ]; then
    status=1
    echo "== $t failed:"
    tail -60 "$log"
    summary+=("$t: FAILED (exit $rc), input kept in $artifacts")
  else
    summary+=("$t: ${runs:-?} runs; ${done_line#*DONE }")
  fi
done
echo "== fuzz summary (${seconds} s a target)"
printf '%s\n' "${summary[@]}"
exit $status
