#!/usr/bin/env bash
# Reads the current values of a Quorvant QA-210 and prints the report that
# qvsettings writes (run mode 101).
#
# Without a printer at hand this runs against the built-in virtual printer:
# qvprinter-sim with the sample menu, reached as a virtual USB printer through
# libvxr_rw.so, behind a CUPS queue "QA-210" of a private CUPS server. Every
# part it starts is stopped again at the end; the system's own CUPS server
# and its queues are never touched.
#
# Set QV_PRINTER to the name of a real CUPS queue of a Quorvant printer to
# read that printer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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

if [ -n "${QV_PRINTER:-}" ]; then
  build/bin/qvsettings "$QV_PRINTER" 101
  show_report "${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/Quorvant Printer/$QV_PRINTER"
  exit 0
fi

demo=$(mktemp -d /tmp/qvsettings-demo.XXXXXX)
chmod 0755 "$demo"
sim_pid=""
cupsd_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

# The virtual printer.
build/bin/qvprinter-sim --socket "$demo/printer.sock" --menu "$top/resources/drivers/3/QA-210_Settings.Dat" \
  >"$demo/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  grep -qx ready "$demo/sim.out" 2>/dev/null && break
  sleep 0.1
done
if ! grep -qx ready "$demo/sim.out"; then
  echo "run-demo: the virtual printer did not start" >&2
  exit 1
fi
cat >"$demo/virtual.ini" <<INI
[QA210]
Socket=$demo/printer.sock
DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;
INI

# A private CUPS server with a queue on that printer.
cups="$demo/cups"
mkdir -p "$cups/log" "$cups/tmp" "$cups/home" "$demo/run"
chmod 1777 "$cups/tmp"
chmod 0700 "$demo/run"
cat >"$cups/cupsd.conf" <<CONF
Listen $cups/sock
Browsing Off
WebInterface No
DefaultAuthType None
<Policy default>
  <Limit All>
    Order Allow,Deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
TempDir $cups/tmp
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
CONF
PATH="$PATH:/usr/sbin:/sbin"
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER="$cups/sock" HOME="$cups/home"
for _ in $(seq 100); do
  lpstat -r 2>/dev/null | grep -q "scheduler is running" && break
  sleep 0.1
done
lpadmin -p QA-210 -E -v "usb://Quorvant/QA-210?serial=VQ0001" -P "$top/resources/ppd/QA-210.ppd" 2>/dev/null

# The program's main job: read the printer and write the report.
export VXR_RW_VIRTUAL="$demo/virtual.ini"
export QV_DRIVER_DIR="$top/resources/drivers"
export QV_USB_PORTS_FILE="$demo/usb-ports.ini"
export XDG_RUNTIME_DIR="$demo/run"
echo "\$ qvsettings QA-210 101"
build/bin/qvsettings QA-210 101
show_report "$demo/run/Quorvant Printer/QA-210"
