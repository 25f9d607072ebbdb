#!/usr/bin/env bash
# Regression guard of the menu load, run by CI: the model load of the large
# generated menu (UTF-8 and UTF-16LE) may take at most LIMIT times inih's bare
# parse of the same file, in CPU time, each figure the fastest of a few
# interleaved repetitions of one run. Today it takes about 1.0-1.2x in a Release
# build and 1.2-1.4x in the RelWithDebInfo build CI makes; the limit leaves
# room for a busy machine. A run above the limit is repeated once, and the
# guard fails only when the second run is above it too: a real regression is
# there both times, a neighbour's burst of work seldom is.
#
# usage: bench/check_menu_load.sh [BENCH_BINARY] [LIMIT]
#        (defaults: build/bin/menu_load_bench, 1.6)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bin/menu_load_bench}
limit=${2:-1.6}
if [[ ! -x $bench ]]; then
  echo "check_menu_load: $bench is not built" >&2
  exit 1
fi
run() {
  "$bench" --fail_above="$limit" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true --benchmark_filter='ModelLoad|InihParse'
}
if run; then
  exit 0
fi
echo "check_menu_load: above ${limit}x inih; measuring once more" >&2
if run; then
  exit 0
fi
echo "check_menu_load: the menu load takes more than ${limit}x inih's parse (see above)" >&2
exit 1
