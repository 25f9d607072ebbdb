#!/usr/bin/env bash
# qvctl diff over one simulated printer and over ten, in one run.
#
#   bench/qvctl_many.sh [RUNS]        (RUNS: default 5, after one warm-up)
#   BUILD=/path/to/build PRINTERS=10 JOBS=N bench/qvctl_many.sh
#
# Builds qvctl, qvprinter-sim and libvxr_rw.so in $BUILD (default build/,
# configured for Release when it is new), starts $PRINTERS (default 10)
# virtual USB printers (one qvprinter-sim each, with the sample QA-210 menu)
# behind queues ROW-01 ... of a private CUPS server, saves ROW-01's settings
# as a profile, and then times, alternately:
#   (1) qvctl diff ROW-01 PROFILE
#   (n) qvctl diff ROW-01 ... ROW-nn PROFILE   (with --jobs $JOBS when set)
# each from the exec to its end. It prints every run, the medians and
# median(n) / median(1). The aim: ten printers in at most 1.3x the time of one
# (they are read side by side, and nearly all of a printer's time is the
# pauses its page reads prescribe). JOBS=1 shows the time one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
runs=${1:-${RUNS:-5}}
printers=${PRINTERS:-10}
for n in "$runs" "$printers"; do
  case "$n" in '' | *[!0-9]* | 0)
    echo "usage: [PRINTERS=N] [JOBS=N] bench/qvctl_many.sh [RUNS]" >&2
    exit 2
    ;;
  esac
done
jobs_option=()
[ -z "${JOBS:-}" ] || jobs_option=(--jobs "$JOBS")

# --- build -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target qvctl qvprinter-sim vxr_rw >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
qvctl=$build/bin/qvctl

# --- the printers ----------------------------------------------------------------
# shellcheck source=bench/printer_row.sh
. "$src/bench/printer_row.sh"
start_printer_row "$src" "$build" "$printers"

profile=$work/row.profile
"$qvctl" backup ROW-01 -o "$profile" >/dev/null

# --- runs ----------------------------------------------------------------------
# One qvctl diff, timed from here; its exit status must be 0 (every printer
# matches the profile), else the run stops.
run_ms() {
  local t0=${EPOCHREALTIME/[.,]/} t1
  if ! "$qvctl" diff "$@" "$profile" >"$work/out" 2>"$work/err"; then
    echo "qvctl diff $* failed:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
  t1=${EPOCHREALTIME/[.,]/}
  echo $(((t1 - t0) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

run_ms ROW-01 >/dev/null
run_ms "${jobs_option[@]}" "${queues[@]}" >/dev/null
one=()
many=()
for r in $(seq "$runs"); do
  one+=("$(run_ms ROW-01)")
  many+=("$(run_ms "${jobs_option[@]}" "${queues[@]}")")
  echo "run $r: 1 printer ${one[-1]} ms, $printers printers ${many[-1]} ms"
done
m1=$(median "${one[@]}")
mn=$(median "${many[@]}")
echo "build: $build_type; qvctl diff, median of $runs runs${JOBS:+, --jobs $JOBS}:"
echo "  1 printer:  $m1 ms"
echo "  $printers printers: $mn ms"
awk -v a="$mn" -v b="$m1" -v n="$printers" 'BEGIN { printf "  ratio %s/1: %.2fx (aim: at most 1.3x)\n", n, a / b }'
