# Sourced by the scripts: the built-in virtual printer (qvprinter-sim with the
# sample QA-210 menu) behind a queue "QA-210" of a private CUPS server. The
# system's own CUPS server and its queues are never touched.
#
# QV_LINK chooses how the queue reaches it:
#   unset     a virtual USB printer through libvxr_rw.so (device URI
#             usb://Quorvant/QA-210?serial=VQ0001)
#   serial    its serial line, a pseudo-terminal (device URI
#             serial:/dev/pts/N?baud=9600+bits=8+parity=none+flow=dtrdsr, the
#             sample printer's own line settings); DIR/printer.tty links to it
#   network   its loopback TCP port (device URI socket://127.0.0.1:PORT)
#
#   start_virtual_printer DIR   starts both in DIR (made by the caller) and
#                               exports what qvsettings needs to find them
#                               (and QV_VIRTUAL_PRINTER_URI, the queue's
#                               device URI)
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
  local link=${QV_LINK:-}
  local args=(--socket "$dir/printer.sock")
  case "$link" in
    "") ;;
    serial) args+=(--serial --serial-link "$dir/printer.tty") ;;
    network) args+=(--tcp 0) ;;
    *)
      echo "QV_LINK must be serial or network, not '$link'" >&2
      return 1
      ;;
  esac
  chmod 0755 "$dir"
  "$top/build/bin/qvprinter-sim" "${args[@]}" \
    --menu "$top/resources/drivers/3/QA-210_Settings.Dat" --log "$dir/sim.log" >"$dir/sim.out" 2>"$dir/sim.err" &
  vp_sim_pid=$!
  for _ in $(seq 100); do
    grep -qx ready "$dir/sim.out" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -qx ready "$dir/sim.out"; then
    cat "$dir/sim.err" >&2
    echo "the virtual printer did not start" >&2
    return 1
  fi
  local uri="usb://Quorvant/QA-210?serial=VQ0001"
  case "$link" in
    serial)
      # The line's path is the line before "ready".
      uri="serial:$(head -n 1 "$dir/sim.out")?baud=9600+bits=8+parity=none+flow=dtrdsr"
      ;;
    network)
      local port
      port=$(sed -n 's/^qvprinter-sim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/sim.err" | head -n 1)
      if [ -z "$port" ]; then
        echo "the virtual printer did not name its TCP port" >&2
        return 1
      fi
      uri="socket://127.0.0.1:$port"
      ;;
  esac
  export QV_VIRTUAL_PRINTER_URI="$uri"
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
      lpadmin -p QA-210 -E -v "$uri" -P "$top/resources/ppd/QA-210.ppd" 2>/dev/null; then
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
