# Sourced by the scripts: the built-in virtual printer (qvprinter-sim with the
# sample QA-210 menu, reached as a virtual USB printer through libvxr_rw.so)
# behind a queue "QA-210" of a private CUPS server. The system's own CUPS
# server and its queues are never touched.
#
#   start_virtual_printer DIR   starts both in DIR (made by the caller) and
#                               exports what qvsettings needs to find them
#   stop_virtual_printer        stops what it started
#
# Expects $top (the source tree) and a build in $top/build.

. "$(dirname "${BASH_SOURCE[0]}")/private-cups.sh"

vp_sim_pid=""
vp_cupsd_pid=""

stop_virtual_printer() {
  if [ -n "$vp_sim_pid" ]; then kill "$vp_sim_pid" 2>/dev/null && wait "$vp_sim_pid" 2>/dev/null || true; fi
  if [ -n "$vp_cupsd_pid" ]; then kill "$vp_cupsd_pid" 2>/dev/null && wait "$vp_cupsd_pid" 2>/dev/null || true; fi
  vp_sim_pid=""
  vp_cupsd_pid=""
}

start_virtual_printer() {
  local dir="$1"
  chmod 0755 "$dir"
  "$top/build/bin/qvprinter-sim" --socket "$dir/printer.sock" \
    --menu "$top/resources/drivers/3/QA-210_Settings.Dat" --log "$dir/sim.log" >"$dir/sim.out" &
  vp_sim_pid=$!
  for _ in $(seq 100); do
    grep -qx ready "$dir/sim.out" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -qx ready "$dir/sim.out"; then
    echo "the virtual printer did not start" >&2
    return 1
  fi
  cat >"$dir/virtual.ini" <<INI
[QA210]
Socket=$dir/printer.sock
DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;
INI

  local cups="$dir/cups"
  mkdir -p "$cups/log" "$cups/tmp" "$cups/home" "$dir/run"
  chmod 1777 "$cups/tmp"
  chmod 0700 "$dir/run"
  write_private_cups_conf "$cups" /usr/share/cups
  PATH="$PATH:/usr/sbin:/sbin"
  cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
  vp_cupsd_pid=$!
  export CUPS_SERVER="$cups/sock" HOME="$cups/home"
  # Ready once the queue can be made; what CUPS says is not looked at (it
  # translates its messages).
  local made=0
  for _ in $(seq 100); do
    if [ -S "$cups/sock" ] &&
      lpadmin -p QA-210 -E -v "usb://Quorvant/QA-210?serial=VQ0001" -P "$top/resources/ppd/QA-210.ppd" 2>/dev/null; then
      made=1
      break
    fi
    sleep 0.1
  done
  if [ "$made" != 1 ]; then
    echo "the private CUPS server did not take the queue" >&2
    return 1
  fi

  export VXR_RW_VIRTUAL="$dir/virtual.ini"
  export QV_DRIVER_DIR="$top/resources/drivers"
  export QV_USB_PORTS_FILE="$dir/usb-ports.ini"
  export XDG_RUNTIME_DIR="$dir/run"
}
