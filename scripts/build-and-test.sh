#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test; then the
# suite again under the sanitizers and a short run of every fuzz target.
# Every build goes through ccache (scripts/lib/ccache.sh). At the end (also
# after a failure) a table says how long each stage took, and how many
# compilations the cache answered.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh

stage_names=()
stage_times=()
stage_now=""
stage_start=0
run_start=$SECONDS
cache_before=""

print_stages() {
  local status=$?
  if [ -n "$stage_now" ]; then
    stage_names+=("$stage_now (failed)")
    stage_times+=($((SECONDS - stage_start)))
  fi
  echo
  echo "== stages"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-24s %4d:%02d\n' "${stage_names[$i]}" $((stage_times[i] / 60)) $((stage_times[i] % 60))
  done
  local total=$((SECONDS - run_start))
  printf '%-24s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
  if [ -n "$cache_before" ]; then
    local h0 m0 h1 m1
    read -r h0 m0 <<<"$cache_before"
    read -r h1 m1 <<<"$(ccache_counts)"
    local hits=$((h1 - h0)) misses=$((m1 - m0))
    local all=$((hits + misses))
    if [ "$all" -gt 0 ]; then
      echo "ccache: $hits of $all compilations were hits ($((100 * hits / all)) %), $misses misses"
    else
      echo "ccache: no compilation went through the cache"
    fi
  fi
  exit $status
}
trap print_stages EXIT

# stage NAME COMMAND...: runs COMMAND as one stage of the table.
stage() {
  stage_now=$1
  shift
  stage_start=$SECONDS
  "$@"
  stage_names+=("$stage_now")
  stage_times+=($((SECONDS - stage_start)))
  stage_now=""
}

stage install scripts/install-deps.sh
use_ccache "$root"
cache_before=$(ccache_counts)

build() {
  # Configured for /usr, the prefix of the installed program.
  # shellcheck disable=SC2046
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr $(ccache_cmake_args)
  cmake --build build -j"$(nproc)"
}
stage build build
# The tests mostly wait (for the printer's prescribed pauses and time-outs,
# for CUPS and the programs they start), not for the processor: three at
# once a core. QV_TEST_JOBS sets another number.
test_jobs=${QV_TEST_JOBS:-$((3 * $(nproc)))}
stage tests ctest --test-dir build --output-on-failure --no-tests=error -j"$test_jobs"
# Once more in a Chinese desktop's locale: nothing may depend on the caller's.
stage "tests under zh_CN" env LC_ALL=zh_CN.UTF-8 ctest --test-dir build --output-on-failure --no-tests=error -j"$test_jobs"
stage "menu load guard" bench/check_menu_load.sh build/bin/menu_load_bench  # within 1.6x inih's parse
# The Debian package, built by dpkg-buildpackage in a clean copy of the tree
# and checked unpacked (nothing is installed).
package() {
  local deb
  deb=$(scripts/package.sh build/package | tail -n 1)
  scripts/test-package.sh "$deb"
}
stage package package
stage "sanitizers: asan" scripts/sanitizers.sh asan
stage "sanitizers: tsan" scripts/sanitizers.sh tsan
stage fuzz scripts/fuzz.sh 20
