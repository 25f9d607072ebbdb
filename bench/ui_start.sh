#!/usr/bin/env bash
# Start-up of the main window, against a bare Qt Widgets window, in one run.
#
#   bench/ui_start.sh [RUNS]          (RUNS: default 10, after one warm-up)
#   BUILD=/path/to/build bench/ui_start.sh
#
# Builds ui_start_driver, qt_start_driver, qvprinter-sim and libvxr_rw.so in
# $BUILD (default build/, configured for Release when it is new), starts the
# virtual printer (qvprinter-sim behind a private CUPS server with a queue
# "QA-210", scripts/lib/virtual-printer.sh), and runs on the offscreen
# platform, alternately:
#   (1) ui_start_driver QA-210: from the exec of the program to the main
#       window shown with the printer's values;
#   (3) qt_start_driver: from the exec to a bare window shown;
#   (4) cups_floor_driver QA-210: the floor, a bare window that also links
#       libcups, asks CUPS for the queue's device URI and shows it in a label.
# (2) is the sum of the pauses that the start path prescribes (the page read
# and the linger after it), as ui_start_driver reports them from the code's
# constants and the menu the main window loaded; see bench/README.md for each
# term.
# The aims: median(1) - (2) - median(3) at most 20 ms, and the peak memory of
# (1) within 12 MB of (3)'s; over the floor, median(1) - (2) - median(4) at
# most 10 ms, and the peak memory of (1) within 5 MB of (4)'s.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${BUILD:-build}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
runs=${1:-${RUNS:-10}}
case "$runs" in '' | *[!0-9]* | 0)
  echo "usage: bench/ui_start.sh [RUNS]" >&2
  exit 2
  ;;
esac

# --- build -------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target ui_start_driver qt_start_driver cups_floor_driver qvprinter-sim vxr_rw >/dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

# --- the virtual printer -------------------------------------------------------
work=$(mktemp -d /tmp/qv-ui-start.XXXXXX)
# virtual-printer.sh finds its programs in $top/build: a tree of links gives
# it this build.
mkdir -p "$work/top"
ln -s "$build" "$work/top/build"
ln -s "$src/resources" "$work/top/resources"
# shellcheck disable=SC2034 # read by virtual-printer.sh
top="$work/top"
# shellcheck source=scripts/lib/virtual-printer.sh
. "$src/scripts/lib/virtual-printer.sh"
trap 'stop_virtual_printer; rm -rf "$work"' EXIT
mkdir "$work/printer"
start_virtual_printer "$work/printer"
export QT_QPA_PLATFORM=offscreen

# --- runs ----------------------------------------------------------------------
# One driver, timed from here: bash reads the clock, forks and execs it.
run_once() {
  local line
  if ! line=$(QV_BENCH_T0_US=${EPOCHREALTIME/[.,]/} "$@" 2>>"$work/stderr.log"); then
    echo "$1 failed:" >&2
    tail -5 "$work/stderr.log" >&2
    exit 1
  fi
  echo "$line"
}

# A field of a driver's line.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

ui=()
qt=()
floor=()
run_once "$build/bin/ui_start_driver" QA-210 >/dev/null
run_once "$build/bin/qt_start_driver" >/dev/null
run_once "$build/bin/cups_floor_driver" QA-210 >/dev/null
for _ in $(seq "$runs"); do
  line=$(run_once "$build/bin/ui_start_driver" QA-210) || exit 1
  ui+=("$line")
  line=$(run_once "$build/bin/qt_start_driver") || exit 1
  qt+=("$line")
  line=$(run_once "$build/bin/cups_floor_driver" QA-210) || exit 1
  floor+=("$line")
done

# median and min of numbers, one a line
stats() { sort -g | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %.1f\n", m, v[1], v[NR]}'; }
of() { # array name, field
  local -n lines=$1
  printf '%s\n' "${lines[@]}" | field "$2" | stats
}
# median ms from moment A to moment B (fields without "_ms"; "exec" is 0) of
# the lines of an array
step() {
  local -n lines=$1
  printf '%s\n' "${lines[@]}" | awk -v a="$2" -v b="$3" '{
      for (i = 2; i <= NF; ++i) { split($i, kv, "="); t[kv[1]] = kv[2] }
      printf "%.3f\n", t[b "_ms"] - (a == "exec" ? 0 : t[a "_ms"])
    }' | stats | cut -d' ' -f1
}
# --- (2) the prescribed pauses -----------------------------------------------
# From the driver's line: printer/PrinterExchange.h (the drain of a read-all
# exchange, the pause after it, the read-all's silence), the menu's
# SleepBeforeRead, ui/SessionJob.h (kLingerMs, the linger after a read).
first=${ui[0]}
pause() {
  local value
  value=$(field "pause_$1" <<<"$first")
  case "$value" in '' | *[!0-9]*)
    echo "ui_start_driver did not report pause_$1: $first" >&2
    exit 1
    ;;
  esac
  echo "$value"
}
drain=$(pause drain)
after_drain=$(pause after_drain)
sleep_before_read=$(pause sleep_before_read)
silence=$(pause silence)
linger=$(pause linger)
pause_terms=(
  "drain: the empty reads before the page read|$drain"
  "pause after the drain|$after_drain"
  "SleepBeforeRead (the menu the program loaded)|$sleep_before_read"
  "read-all: the silence ending the reply|$silence"
  "the linger after a read (a timer)|$linger"
)
pauses=0
for term in "${pause_terms[@]}"; do pauses=$((pauses + ${term##*|})); done
read_pauses=$((pauses - linger))  # all but the linger

read -r ui_med ui_min _ < <(of ui shown_ms)
read -r qt_med qt_min _ < <(of qt shown_ms)
read -r rss_med _ rss_max < <(of ui rss_kib)
read -r qt_rss_med _ _ < <(of qt rss_kib)
read -r floor_med floor_min _ < <(of floor shown_ms)
read -r floor_rss_med _ _ < <(of floor rss_kib)
overhead=$(awk -v a="$ui_med" -v p="$pauses" -v q="$qt_med" 'BEGIN {printf "%.1f", a - p - q}')
floor_overhead=$(awk -v a="$ui_med" -v p="$pauses" -v q="$floor_med" 'BEGIN {printf "%.1f", a - p - q}')
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k * 1024 / 1e6}'; }
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN {print (v < limit ? "met" : "MISSED")}'; }

echo "Start-up of the main window: $runs runs each after one warm-up, $build_type build, offscreen platform"
echo "against qvprinter-sim behind a private CUPS server (queue QA-210)."
echo
printf '%-58s %10s %10s\n' "" median min
printf '%-58s %7s ms %7s ms\n' "(1) qvsettings QA-210 to the main window with its values" "$ui_med" "$ui_min"
printf '%-58s %7s ms %7s ms\n' "(3) a bare Qt Widgets window" "$qt_med" "$qt_min"
printf '%-58s %7s ms %7s ms\n' "(4) the floor: (3) asking CUPS for the device URI" "$floor_med" "$floor_min"
printf '%-58s %7s ms\n' "(2) prescribed pauses on the way" "$pauses"
for term in "${pause_terms[@]}"; do printf '      %-52s %7s ms\n' "${term%|*}" "${term##*|}"; done
echo
echo "Where the time goes (median of each step, ms):"
show_step() { printf '  %-50s %7s   %s\n' "$1" "$(step "$2" "$3" "$4")" "${5:-}"; }
echo " (1)"
show_step "exec to main()" ui exec main "program loaded and linked"
show_step "to the start-up's call for the main window" ui main startup "texts, application, menu found and loaded"
show_step "to the waiting window shown" ui startup waiting "window made, its menu loaded, port looked up"
show_step "to the page read begun" ui waiting read "the waiting window's first events"
show_step "page read (prescribed: ${read_pauses} ms)" ui read read_end "drain, pauses, reply, silence"
show_step "to the waiting window hidden (prescribed: ${linger} ms)" ui read_end waiting_end "the linger after a read"
show_step "to the main window made" ui waiting_end window "page laid out, port list filled"
show_step "to the main window painted" ui window shown "pictures drawn, texts shaped"
echo " (3)"
show_step "exec to main()" qt exec main
show_step "to the application object made" qt main app
show_step "to the window painted" qt app shown
echo " (4)"
show_step "exec to main()" floor exec main "libcups and its TLS libraries linked too"
show_step "to the application object made" floor main app
show_step "to CUPS's answer" floor app cups "connect, Get-Printer-Attributes"
show_step "to the window painted" floor cups shown
echo
rss_gap=$(awk -v a="$(mb "$rss_max")" -v b="$(mb "$qt_rss_med")" 'BEGIN {printf "%.1f", a - b}')
printf 'overhead = median(1) - (2) - median(3) = %s ms   (aim: at most 20 ms: %s)\n' "$overhead" "$(verdict "$overhead" 20.05)"
printf 'peak RSS of (1): median %s MB, largest %s MB\n' "$(mb "$rss_med")" "$(mb "$rss_max")"
printf 'peak RSS of (3): median %s MB\n' "$(mb "$qt_rss_med")"
printf 'largest (1) - median (3) = %s MB   (aim: at most 12 MB: %s)\n' "$rss_gap" "$(verdict "$rss_gap" 12.05)"
floor_rss_gap=$(awk -v a="$(mb "$rss_max")" -v b="$(mb "$floor_rss_med")" 'BEGIN {printf "%.1f", a - b}')
printf 'overhead over the floor = median(1) - (2) - median(4) = %s ms   (aim: at most 10 ms: %s)\n' \
  "$floor_overhead" "$(verdict "$floor_overhead" 10.05)"
printf 'peak RSS of (4): median %s MB\n' "$(mb "$floor_rss_med")"
printf 'largest (1) - median (4) = %s MB   (aim: at most 5 MB: %s)\n' "$floor_rss_gap" "$(verdict "$floor_rss_gap" 5.05)"
