#!/usr/bin/env bash
# Checks a built Debian package without installing it:
#
#   scripts/test-package.sh PACKAGE.deb
#
# its control fields and file list, lintian, then unpacks it into a
# temporary root and runs what it installed from there: every program's
# --version and --help (each program in usr/bin needs a manual page), qvmenu
# on the installed menu, the desktop entry and the metainfo through their
# validators, the udev rule over a table of devices, and the CUPS driver and
# qvsettings run mode 101 against the installed simulator behind a queue of
# a private CUPS server (as an ordinary user when run as root). Nothing of
# the system is changed; the system's own CUPS server is never touched.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")/.."
top=$PWD

work=$(mktemp -d /tmp/qvsettings-package.XXXXXX)
chmod 0755 "$work"
sim_pid=""
cupsd_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$cupsd_pid" ]; then kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# --- control fields -------------------------------------------------------
control=$(dpkg-deb -f "$deb")
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libcups2 libusb-1.0-0 libqt6widgets6 libqt6svg6 zlib1g qt6-qpa-plugins; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q "fonts-noto-cjk | fonts-wqy-microhei" <<<"$recommends" || fail "no CJK font recommended: $recommends"
[ "$(dpkg-deb -f "$deb" Package)" = qvsettings ] || fail "package name: $control"
ok "control fields"

# --- file list -------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$work/files"
rule=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/udev/rules.d/70-qvsettings.rules)
vendor=$(sed -n 's/.*ATTR{idVendor}!="\([0-9a-f]*\)".*/\1/p' <<<"$rule")
# Without a vendor ID the rule tells the maker's devices by their name.
if [ -z "$vendor" ] && grep -q '^ATTR{manufacturer}!="Quorvant|Quorvant \*"' <<<"$rule"; then vendor=0000; fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
expected=(
  /usr/bin/qvsettings /usr/bin/qvmenu /usr/bin/qvprinter-sim
  "/usr/lib/$multiarch/qvsettings/libvxr_rw.so"
  /usr/share/qvsettings/drivers/3/QA-210_Settings.Dat
  /usr/share/ppd/qvsettings/QA-210.ppd
  /lib/udev/rules.d/70-qvsettings.rules
  /usr/share/applications/org.qvsettings.qvsettings.desktop
  /usr/share/icons/hicolor/scalable/apps/org.qvsettings.qvsettings.svg
  /usr/share/metainfo/org.qvsettings.qvsettings.metainfo.xml
  /usr/share/doc/qvsettings/copyright /usr/share/doc/qvsettings/changelog.Debian.gz
)
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
# Every program has its manual page; nothing lands outside /usr and udev's
# rules directory (nothing in /etc, /usr/local, a home or /tmp).
for p in $(grep '^/usr/bin/.' "$work/files"); do
  grep -qxF "/usr/share/man/man1/$(basename "$p").1.gz" "$work/files" || fail "$(basename "$p") has no manual page"
done
outside=$(grep -vE '^/($|usr(/|$)|lib$|lib/udev$|lib/udev/rules\.d(/|$))' "$work/files" || true)
[ -z "$outside" ] || fail "files outside /usr and /lib/udev/rules.d: $(tr '\n' ' ' <<<"$outside")"
grep -q '^/usr/local' "$work/files" && fail "files in /usr/local"
ok "file list ($(grep -c . "$work/files") entries, udev vendor $vendor)"

# --- lintian ---------------------------------------------------------------
if command -v lintian >/dev/null; then
  if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
    ok "lintian: no errors$(grep -c '^W:' "$work/lintian" | sed 's/^0$//; s/^[1-9].*/ (& warnings)/')"
  else
    cat "$work/lintian" >&2
    fail "lintian reports errors"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

# --- unpacked --------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
chmod 0755 "$root"

desktop-file-validate "$root/usr/share/applications/org.qvsettings.qvsettings.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.qvsettings.qvsettings.metainfo.xml" \
  >"$work/appstream" 2>&1 || { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
grep -q '^Exec=qvsettings --choose$' "$root/usr/share/applications/org.qvsettings.qvsettings.desktop" ||
  fail "the desktop entry does not start the chooser"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$root/usr/share/icons/hicolor/scalable/apps/org.qvsettings.qvsettings.svg" || fail "the icon is no XML"
[ -n "$vendor" ] || fail "the udev rule names no vendor"
python3 packaging/check-udev-rule.py "$root/lib/udev/rules.d/70-qvsettings.rules" "${vendor:-none}" || fail "udev rule"
ok "desktop entry, metainfo, icon, udev rule"

# The programs run from the unpacked root, in a clean environment: English
# and Simplified Chinese, no display.
run_env=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run")
mkdir -p "$work/run" && chmod 0700 "$work/run"
for p in "$root"/usr/bin/*; do
  name=$(basename "$p")
  out=$("${run_env[@]}" LC_ALL=C.UTF-8 "$p" --version 2>&1) || fail "$name --version: exit status $?"
  grep -Eq "^$name [0-9]+\.[0-9]+" <<<"$out" || fail "$name --version printed: $out"
  out=$("${run_env[@]}" LC_ALL=C.UTF-8 "$p" --help 2>&1) || fail "$name --help: exit status $?"
  grep -q "$name" <<<"$out" || fail "$name --help printed: $out"
  man -l "$root/usr/share/man/man1/$name.1.gz" >/dev/null 2>&1 || fail "man $name"
done
out=$("${run_env[@]}" LC_ALL=zh_CN.UTF-8 "$root/usr/bin/qvsettings" --help 2>&1) || fail "qvsettings --help in Chinese"
grep -q '打印机' <<<"$out" || fail "qvsettings --help is not Chinese under zh_CN: $out"
out=$("${run_env[@]}" "$root/usr/bin/qvsettings" --no-such-option 2>&1) && fail "an unknown option is accepted"
# The desktop entry's command without a display: a message, no crash.
out=$("${run_env[@]}" LC_ALL=C.UTF-8 "$root/usr/bin/qvsettings" --choose 2>&1) && fail "--choose without a display succeeded"
grep -q "no display" <<<"$out" || fail "qvsettings --choose without a display printed: $out"
menu=$root/usr/share/qvsettings/drivers/3/QA-210_Settings.Dat
"${run_env[@]}" LC_ALL=C.UTF-8 "$root/usr/bin/qvmenu" "$menu" >"$work/menu.json" || fail "qvmenu on the installed menu"
python3 - "$work/menu.json" <<'PY' || fail "qvmenu's model of the installed menu"
import json, sys
model = json.load(open(sys.argv[1], encoding="utf-8"))
assert model["language"] == "EN", model["language"]
assert len(model["pages"]["100"]) > 10, len(model["pages"]["100"])
assert model["faults"] == [], model["faults"]
PY
ok "programs run from the unpacked package"

# --- CUPS driver and run mode 101 against the installed simulator ----------
# A private CUPS server whose data directory offers the unpacked PPD as
# CUPS's own model directory would; every other part is the system's.
cups=$work/cups
mkdir -p "$cups/log" "$cups/tmp" "$cups/data/model" "$work/printer"
chmod 1777 "$cups/tmp"
chmod 0777 "$work/printer"
for entry in /usr/share/cups/*; do
  [ "$(basename "$entry")" = model ] || ln -s "$entry" "$cups/data/"
done
ln -s "$root/usr/share/ppd/qvsettings" "$cups/data/model/qvsettings"
. scripts/lib/private-cups.sh
write_private_cups_conf "$cups" "$cups/data"

# The program runs as an ordinary user where this script is root.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chown nobody "$work/run"
fi
"${as_user[@]}" "$root/usr/bin/qvprinter-sim" --socket "$work/printer/printer.sock" --menu "$menu" \
  --log "$work/printer/sim.log" >"$work/printer/sim.out" &
sim_pid=$!
PATH="$PATH:/usr/sbin:/sbin" cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
cupsd_pid=$!
for _ in $(seq 100); do
  grep -qx ready "$work/printer/sim.out" 2>/dev/null && [ -S "$cups/sock" ] && break
  sleep 0.1
done
cat >"$work/printer/virtual.ini" <<INI
[QA210]
Socket=$work/printer/printer.sock
DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;
INI
export CUPS_SERVER=$cups/sock
models=""
for _ in $(seq 50); do
  models=$(HOME=$work lpinfo -m 2>/dev/null | grep -F Quorvant || true)
  [ -n "$models" ] && break
  sleep 0.2
done
if grep -qxF "qvsettings/QA-210.ppd Quorvant QA-210" <<<"$models"; then
  ok "lpinfo -m lists the driver: $models"
else
  fail "lpinfo -m does not list qvsettings/QA-210.ppd \"Quorvant QA-210\": '$models'"
fi
if HOME=$work lpadmin -p QA-210 -E -v "usb://Quorvant/QA-210?serial=VQ0001" -m qvsettings/QA-210.ppd; then
  rm -f "$work/run/Quorvant Printer/QA-210"
  if "${as_user[@]}" "${run_env[@]}" LC_ALL=C.UTF-8 CUPS_SERVER="$cups/sock" \
    QV_DRIVER_DIR="$root/usr/share/qvsettings/drivers" VXR_RW_VIRTUAL="$work/printer/virtual.ini" \
    QV_USB_PORTS_FILE="$work/run/usb-ports.ini" \
    "$root/usr/bin/qvsettings" QA-210 101 >"$work/mode101.out" 2>&1; then
    report="$work/run/Quorvant Printer/QA-210"
    if grep -q '^0 = Current :' "$report" 2>/dev/null; then
      ok "run mode 101 as $("${as_user[@]}" id -un) wrote the report through the installed port library"
    else
      fail "run mode 101 wrote no report: $(cat "$work/mode101.out")"
    fi
  else
    fail "run mode 101: $(cat "$work/mode101.out")"
  fi
else
  fail "lpadmin -m qvsettings/QA-210.ppd refused the installed PPD"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) of $deb failed" >&2
  exit 1
fi
echo "the package $deb passed every check"
