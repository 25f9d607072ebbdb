#!/usr/bin/env bash
# Opens the settings of a Quorvant QA-210 in the main window, or, where no
# display is available, reads its current values and prints the report that
# qvsettings writes (run mode 101).
#
# Without a printer at hand this runs against the built-in virtual printer:
# qvprinter-sim with the sample menu, reached as a virtual USB printer through
# libvxr_rw.so, behind a CUPS queue "QA-210" of a private CUPS server. Every
# part it starts is stopped again at the end; the system's own CUPS server
# and its queues are never touched.
#
# Set QV_PRINTER to the name of a real CUPS queue of a Quorvant printer to
# use that printer instead; set QV_DEMO_REPORT=1 for the report even where a
# display is available. QV_LINK=serial or QV_LINK=network puts the virtual
# printer's queue on its serial line (a pseudo-terminal, device URI
# serial:/dev/pts/N?baud=9600+...) or on its loopback TCP port
# (socket://127.0.0.1:PORT) instead of the virtual USB printer.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh
# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh
use_ccache "$top"
# shellcheck disable=SC2046
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ccache_cmake_args) >/dev/null
cmake --build build -j"$(nproc)" --target qvsettings vxr_rw qvprinter-sim >/dev/null

# The report is written in the ANSI code page of the locale.
codepage() {
  local loc=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
  case "$loc" in
    zh_CN* | zh_SG*) echo CP936 ;;
    zh_TW* | zh_HK* | zh_MO*) echo CP950 ;;
    ja*) echo CP932 ;;
    ko*) echo CP949 ;;
    ru*) echo CP1251 ;;
    *) echo CP1252 ;;
  esac
}

show_report() {
  local report="$1"
  echo "== $report"
  iconv -f "$(codepage)" -t UTF-8 "$report"
}

windows=0
if [ -z "${QV_DEMO_REPORT:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  windows=1
fi

if [ -n "${QV_PRINTER:-}" ]; then
  if [ "$windows" = 1 ]; then
    exec build/bin/qvsettings "$QV_PRINTER"
  fi
  build/bin/qvsettings "$QV_PRINTER" 101
  if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    show_report "$XDG_RUNTIME_DIR/Quorvant Printer/$QV_PRINTER"
  else
    show_report "${TMPDIR:-/tmp}/Quorvant Printer-$(id -u)/$QV_PRINTER"
  fi
  exit 0
fi

. scripts/lib/virtual-printer.sh
demo=$(mktemp -d /tmp/qvsettings-demo.XXXXXX)
trap 'stop_virtual_printer; rm -rf "$demo"' EXIT
start_virtual_printer "$demo"

if [ "$windows" = 1 ]; then
  echo "\$ qvsettings QA-210"
  build/bin/qvsettings QA-210
  exit 0
fi

# The program's main job without a display: read the printer and write the
# report.
echo "\$ qvsettings QA-210 101"
build/bin/qvsettings QA-210 101
show_report "$demo/run/Quorvant Printer/QA-210"
echo
echo "No display here, so this is the report of run mode 101. On a desktop the same"
echo "command opens the settings window; or see every window in pictures with:"
echo "    scripts/screenshots.sh DIR"
