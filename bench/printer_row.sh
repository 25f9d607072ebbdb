# Sourced by the benchmarks that work on many printers (qvctl_many.sh,
# ansible_fleet.sh): a row of virtual USB printers behind a private CUPS
# server.
#
#   start_printer_row SRC BUILD PRINTERS
#       starts PRINTERS qvprinter-sim (from BUILD/bin, each with the sample
#       QA-210 menu of SRC) behind the queues ROW-01 ... of a private CUPS
#       server in a new folder $work, and exports what qvctl needs to find
#       them. Sets: work (the folder), queues (the queue names), pids (the
#       programs started). A trap on EXIT stops them and removes the folder.

start_printer_row() {
  local src=$1 build=$2 printers=$3 i
  work=$(mktemp -d /tmp/qv-printer-row.XXXXXX)
  chmod 0755 "$work"
  pids=()
  queues=()
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT

  : >"$work/virtual.ini"
  for i in $(seq -w 1 "$printers"); do
    "$build/bin/qvprinter-sim" --socket "$work/sim$i.sock" \
      --menu "$src/resources/drivers/3/QA-210_Settings.Dat" >"$work/sim$i.out" &
    pids+=($!)
    queues+=("ROW-$i")
    printf '[ROW-%s]\nSocket=%s\nDeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ%s;\n' \
      "$i" "$work/sim$i.sock" "$i" >>"$work/virtual.ini"
  done
  for i in $(seq -w 1 "$printers"); do
    for _ in $(seq 100); do
      grep -qx ready "$work/sim$i.out" 2>/dev/null && break
      sleep 0.1
    done
    grep -qx ready "$work/sim$i.out" || { echo "printer $i did not start" >&2; exit 1; }
  done

  # shellcheck source=scripts/lib/private-cups.sh
  . "$src/scripts/lib/private-cups.sh"
  local cups="$work/cups"
  mkdir -p "$cups/log" "$cups/tmp" "$cups/home" "$work/run"
  chmod 1777 "$cups/tmp"
  chmod 0700 "$work/run"
  write_private_cups_conf "$cups" /usr/share/cups
  PATH="$PATH:/usr/sbin:/sbin"
  cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
  pids+=($!)
  export CUPS_SERVER="$cups/sock" HOME="$cups/home"
  for _ in $(seq 100); do [ -S "$cups/sock" ] && lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  for i in $(seq -w 1 "$printers"); do
    # (its warning that printer drivers are deprecated is not shown)
    if ! lpadmin -p "ROW-$i" -E -v "usb://Quorvant/QA-210?serial=VQ$i" -P "$src/resources/ppd/QA-210.ppd" \
      2>"$work/lpadmin.err"; then
      cat "$work/lpadmin.err" >&2
      exit 1
    fi
  done
  export VXR_RW_VIRTUAL="$work/virtual.ini"
  export QV_DRIVER_DIR="$src/resources/drivers"
  export QV_USB_PORTS_FILE="$work/usb-ports.ini"
  export XDG_RUNTIME_DIR="$work/run"
  export LANG=C.UTF-8
}
