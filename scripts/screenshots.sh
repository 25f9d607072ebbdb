#!/usr/bin/env bash
# Pictures of every window of qvsettings, in English and in Simplified
# Chinese, taken against the built-in virtual printer under a virtual X
# server:
#
#   scripts/screenshots.sh DIR
#
# writes DIR/en-<window>.png and DIR/zh_CN-<window>.png (the main window on
# pages 100, 99 and 0 and once more on page 100 with the usual port list, the
# item dialog with radio buttons, with lists and with several choices, the
# group dialog, the card dialog in both layouts, the compare and restore
# dialogs of a settings profile, the special note, the
# waiting window, the about box and the printer chooser with and without
# printers); the program prints each file with the title of its window,
# which the pictures lack (no window manager). Then the main window and the
# item dialog once more in a dark colour scheme (DIR/<lang>-dark-<window>.png:
# the Fusion style with a dark palette), and the main window at a screen scale
# of 2 (DIR/<lang>-x2-<window>.png, QT_SCALE_FACTOR=2 on a screen of twice the
# pixels: the pictures have twice the pixels of the others).
#
# QV_BUILD_DIR names the build folder to use (default: build/ in the tree).
# QV_LINK=serial or QV_LINK=network puts the virtual printer's queue on its
# serial line or its loopback TCP port instead of the virtual USB printer.
# Every part it starts (simulator, private CUPS server, X server) is stopped
# again at the end; the system's own CUPS server is never touched.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
top=$PWD
build=${QV_BUILD_DIR:-$top/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)

scripts/install-deps.sh

work=$(mktemp -d /tmp/qvsettings-shots.XXXXXX)
. scripts/lib/virtual-printer.sh
trap 'stop_virtual_printer; rm -rf "$work"' EXIT
# A stop during a run ends the program first; its X server then goes with
# it as usual.
run_pid=""
# shellcheck disable=SC2317 # called from the traps
stop_run() {
  if [ -n "$run_pid" ]; then
    if [ -s "$work/run.pid" ]; then kill "$(cat "$work/run.pid")" 2>/dev/null || true; fi
    wait "$run_pid" 2>/dev/null || true
  fi
}
trap 'stop_run; exit 130' INT
trap 'stop_run; exit 143' TERM

# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh
use_ccache "$PWD"
# shellcheck disable=SC2046
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ccache_cmake_args) &&
  cmake --build "$build" -j"$(nproc)" --target qvsettings-screenshots vxr_rw qvprinter-sim; } >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "the build failed (in $build)" >&2
  exit 1
fi

# The virtual printer takes its simulator from $top/build; another build
# folder is lent to it through a tree of links.
vp_top=$top
if [ "$build" != "$top/build" ]; then
  vp_top=$work/tree
  mkdir -p "$vp_top"
  ln -s "$top/resources" "$vp_top/resources"
  ln -s "$build" "$vp_top/build"
fi
mkdir -p "$work/printer"
top=$vp_top start_virtual_printer "$work/printer"

# The program takes its language from LC_ALL whether or not the system has
# that locale; Qt and the C library get a real one where it can be made.
zh_env=(LC_ALL=zh_CN.UTF-8)
if ! locale -a 2>/dev/null | grep -qiE '^zh_CN\.utf-?8$'; then
  mkdir -p "$work/locales"
  localedef -i zh_CN -f UTF-8 "$work/locales/zh_CN.UTF-8" >/dev/null 2>&1 || true
  if [ -e "$work/locales/zh_CN.UTF-8/LC_CTYPE" ]; then
    zh_env+=(LOCPATH="$work/locales")
  else
    echo "note: the locale zh_CN.UTF-8 could not be made; the texts are Chinese all the same" >&2
  fi
fi

# One run per language and look, each under its own X server:
#   shoot LABEL SCREEN [VAR=VALUE...] -- [TOOL OPTION...]
# The diagnostic lines of the main window stay off whatever the machine has.
shoot() {
  echo "== $1"
  local screen=$2
  shift 2
  local vars=()
  while [ "$1" != "--" ]; do
    vars+=("$1")
    shift
  done
  shift
  rm -f "$work/run.pid"
  # shellcheck disable=SC2016 # $$ and $1 are the inner shell's
  env -u LANGUAGE -u LANG -u LC_MESSAGES -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
    -u QT_STYLE_OVERRIDE -u QT_QPA_PLATFORMTHEME \
    QT_QPA_PLATFORM=xcb QV_DEBUG_MARKER="$work/no-debug-marker" "${vars[@]}" \
    xvfb-run -a -e "$work/xvfb.log" -s "-screen 0 ${screen}x24 -nolisten tcp" \
    sh -c 'echo $$ >"$1"; shift; exec timeout 300 "$@"' sh "$work/run.pid" \
    "$build/bin/qvsettings-screenshots" "$@" "$out" &
  run_pid=$!
  local rc=0
  wait "$run_pid" || rc=$?
  run_pid=""
  return "$rc"
}
status=0
for lang in English "Simplified Chinese"; do
  if [ "$lang" = English ]; then lang_env=(LC_ALL=C.UTF-8); else lang_env=("${zh_env[@]}"); fi
  shoot "$lang" 1280x1024 "${lang_env[@]}" -- || status=1
  shoot "$lang, dark" 1280x1024 "${lang_env[@]}" -- --dark --windows main,item --tag dark || status=1
  # A screen of twice the pixels, so the windows have the room they have at
  # scale 1.
  shoot "$lang, scale 2" 2560x2048 "${lang_env[@]}" QT_SCALE_FACTOR=2 -- --windows main --tag x2 || status=1
done
if [ "$status" != 0 ]; then
  [ -s "$work/xvfb.log" ] && cat "$work/xvfb.log" >&2
  echo "not every picture was taken" >&2
fi
exit "$status"
