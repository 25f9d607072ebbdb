#!/usr/bin/env bash
# Checks a built Debian package without installing it:
#
#   scripts/test-package.sh PACKAGE.deb
#
# its control fields, file list and conffiles, the debug symbols package
# beside it (PACKAGE-dbgsym), lintian --pedantic on both, hardening-check on
# every ELF file, build paths and times in the files, then unpacks it into a
# temporary root and runs what it installed from there: every program's
# --version and --help (each program in usr/bin needs a manual page), qvmenu
# on the installed menu, ansible-doc on the Ansible collection, the desktop entry and the metainfo through their
# validators, the udev rule over a table of devices, and the CUPS driver and
# qvsettings run mode 101 against the installed simulator behind a queue of
# a private CUPS server (as an ordinary user when run as root). Nothing of
# the system is changed; the system's own CUPS server is never touched.
#
# The queue is made with the PPD name the README documents,
# lsb/usr/qvsettings/QA-210.ppd, which cups-driverd reads from
# /usr/share/ppd: as root, the private server runs in a mount namespace of
# its own where the unpacked package's /usr/share/ppd lies over the
# system's. Without root a private model folder stands in for it, and the
# installed name, the queue and run mode 101 are skipped with a message
# (they fail where CI=true).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^qvsettings_/qvsettings-dbgsym_/')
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
grep -Eq "(^|, )qt6-wayland(,|$)" <<<"$recommends" || fail "qt6-wayland is not recommended: $recommends"
[ "$(dpkg-deb -f "$deb" Package)" = qvsettings ] || fail "package name: $control"
ok "control fields"

# --- file list -------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$work/files"
rule=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./lib/udev/rules.d/70-qvsettings.rules)
vendor=$(sed -n 's/.*ATTR{idVendor}!="\([0-9a-f]*\)".*/\1/p' <<<"$rule")
# Without a vendor ID the rule tells the maker's devices by their name.
if [ -z "$vendor" ] && grep -q '^ATTR{manufacturer}!="Quorvant|Quorvant \*"' <<<"$rule"; then vendor=0000; fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
# A native package's changelog is changelog.gz, a Debian revision's
# changelog.Debian.gz.
case $(dpkg-deb -f "$deb" Version) in
  *-*) changelog=changelog.Debian.gz ;;
  *) changelog=changelog.gz ;;
esac
expected=(
  /usr/bin/qvsettings /usr/bin/qvmenu /usr/bin/qvprinter-sim
  "/usr/lib/$multiarch/qvsettings/libvxr_rw.so"
  /usr/share/qvsettings/drivers/3/QA-210_Settings.Dat
  /usr/share/ppd/qvsettings/QA-210.ppd
  /lib/udev/rules.d/70-qvsettings.rules
  /usr/share/applications/org.qvsettings.qvsettings.desktop
  /usr/share/icons/hicolor/scalable/apps/org.qvsettings.qvsettings.svg
  /usr/share/metainfo/org.qvsettings.qvsettings.metainfo.xml
  /usr/share/doc/qvsettings/copyright "/usr/share/doc/qvsettings/$changelog"
  /etc/xdg/qvsettings/qvsettings.ini
  /usr/share/ansible/collections/ansible_collections/qvsettings/printers/MANIFEST.json
  /usr/share/ansible/collections/ansible_collections/qvsettings/printers/plugins/modules/printer_profile.py
)
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
# Every program has its manual page; nothing lands outside /usr, udev's
# rules directory and the options file in /etc/xdg (nothing else in /etc,
# nothing in /usr/local, a home or /tmp).
for p in $(grep '^/usr/bin/.' "$work/files"); do
  grep -qxF "/usr/share/man/man1/$(basename "$p").1.gz" "$work/files" || fail "$(basename "$p") has no manual page"
done
outside=$(grep -vE '^/($|usr(/|$)|lib$|lib/udev$|lib/udev/rules\.d(/|$)|etc$|etc/xdg$|etc/xdg/qvsettings(/qvsettings\.ini)?$)' \
  "$work/files" || true)
[ -z "$outside" ] || fail "files outside /usr, /lib/udev/rules.d and the options file: $(tr '\n' ' ' <<<"$outside")"
grep -q '^/usr/local' "$work/files" && fail "files in /usr/local"
ok "file list ($(grep -c . "$work/files") entries, udev vendor $vendor)"

# --- options file, licence, debug symbols ---------------------------------
# The options of every user: a conffile, so an administrator's edit survives
# an upgrade; it lists the parallel and serial port and the USB printers.
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles 2>/dev/null || true)
[ "$conffiles" = /etc/xdg/qvsettings/qvsettings.ini ] ||
  fail "the conffiles are not the options file alone: '$conffiles'"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/xdg/qvsettings/qvsettings.ini >"$work/options.ini" || true
python3 - "$work/options.ini" <<'CHECK' || fail "the options file"
import sys
section, keys = None, {}
for line in open(sys.argv[1], encoding="ascii").read().split("\n"):
    if line.startswith(";") or not line.strip():
        continue
    if line.startswith("["):
        section = line.strip()
        continue
    key, value = line.split("=", 1)
    keys[(section, key)] = value
# Two blanks between the entries, as the program splits them.
assert keys == {("[Settings]", "LocalPorts"): "LPT1  COM1  _USB"}, keys
CHECK
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/qvsettings/copyright || true)
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" &&
  grep -qx 'License: Apache-2.0' <<<"$copyright" || fail "the copyright file is no DEP-5 file naming Apache-2.0"
if [ -f "$dbgsym" ]; then
  [ "$(dpkg-deb -f "$dbgsym" Package)" = qvsettings-dbgsym ] || fail "$dbgsym is no qvsettings-dbgsym"
  dpkg-deb -c "$dbgsym" | awk '{print $6}' | sed 's|^\./|/|' >"$work/dbgsym-files"
else
  fail "no debug symbols package $dbgsym beside the package"
  : >"$work/dbgsym-files"
fi
ok "conffile /etc/xdg/qvsettings/qvsettings.ini, copyright, debug symbols package"

# --- lintian ---------------------------------------------------------------
# Every tag counts, pedantic ones included (debian/*.lintian-overrides keeps
# any that does not apply, with its reason).
packages=("$deb")
[ -f "$dbgsym" ] && packages+=("$dbgsym")
if command -v lintian >/dev/null; then
  if lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 \
    "${packages[@]}" >"$work/lintian" 2>&1; then
    ok "lintian --pedantic: no tags"
  else
    cat "$work/lintian" >&2
    fail "lintian --pedantic reports tags"
  fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

# --- unpacked --------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
chmod 0755 "$root"

# Every ELF file: hardened (PIE, stack protector, fortify, read-only
# relocations, immediate binding), its debug information in the debug
# symbols package. Control-flow protection is not asked for: Debian 12's
# start files (Scrt1.o, crti.o, crtn.o) carry no IBT/SHSTK property, so no
# program linked there can have it. hardening-check calls fortify "unknown"
# for a file without any call it could protect; that passes.
elves=0
while IFS= read -r -d '' f; do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elves=$((elves + 1))
  rel=${f#"$root"}
  if ! hardening-check --nocfprotection "$f" >"$work/hardening" 2>&1; then
    cat "$work/hardening" >&2
    fail "hardening-check $rel"
  fi
  if grep -q 'Fortify Source functions: unknown' "$work/hardening"; then
    echo "note: $rel calls no function that fortify protects"
  fi
  id=$(readelf -n "$f" | sed -n 's/^ *Build ID: *//p')
  if [ -z "$id" ]; then
    fail "$rel has no build ID"
  elif ! grep -qxF "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$work/dbgsym-files"; then
    fail "the debug symbols of $rel (build ID $id) are not in the debug symbols package"
  fi
done < <(find "$root" -type f -print0)
[ "$elves" -ge 5 ] || fail "only $elves ELF files in the package"
ok "hardening-check and debug symbols: $elves ELF files"

# Reproducible: no file holds the path of the build (scripts/package.sh
# builds in a temporary qvsettings-deb.* folder) or of this tree, and no time
# in the packages or in a gzip header is later than the changelog's.
epoch=$(gzip -dc "$root/usr/share/doc/qvsettings/$changelog" | dpkg-parsechangelog -l- -STimestamp)
mkdir "$work/dbgsym"
[ -f "$dbgsym" ] && dpkg-deb -x "$dbgsym" "$work/dbgsym"
python3 - "$epoch" "$top" "$root" "$work/dbgsym" "$deb" "$dbgsym" <<'CHECK' || fail "build paths or times in the package"
import gzip, io, os, subprocess, sys, tarfile
epoch, top, roots, debs = int(sys.argv[1]), sys.argv[2], sys.argv[3:5], sys.argv[5:]
paths = [b"/qvsettings-deb.", top.encode() + b"/"]
faults = []
for deb in debs:
    if os.path.exists(deb):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(tar)) as t:
            faults += [f"{os.path.basename(deb)}: {m.name} is dated {m.mtime}" for m in t if m.mtime > epoch]
for root in roots:
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            data = open(path, "rb").read()
            if name.endswith(".gz"):
                mtime = int.from_bytes(data[4:8], "little")
                if mtime > epoch:
                    faults.append(f"{path}: gzip header dated {mtime}")
                data = gzip.decompress(data)
            faults += [f"{path} holds {p.decode()}" for p in paths if p in data]
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
CHECK
ok "no build path, nothing dated after the changelog ($(date -u -d "@$epoch" +%F))"

desktop-file-validate "$root/usr/share/applications/org.qvsettings.qvsettings.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.qvsettings.qvsettings.metainfo.xml" \
  >"$work/appstream" 2>&1 || { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
grep -q '^Exec=qvsettings --choose$' "$root/usr/share/applications/org.qvsettings.qvsettings.desktop" ||
  fail "the desktop entry does not start the chooser"
grep -q '<project_license>Apache-2.0</project_license>' "$root/usr/share/metainfo/org.qvsettings.qvsettings.metainfo.xml" ||
  fail "the metainfo names no project licence Apache-2.0"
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
  grep -qx "License: Apache-2.0" <<<"$out" || fail "$name --version names no licence: $out"
  out=$("${run_env[@]}" LC_ALL=C.UTF-8 "$p" --help 2>&1) || fail "$name --help: exit status $?"
  grep -q "$name" <<<"$out" || fail "$name --help printed: $out"
  man -l "$root/usr/share/man/man1/$name.1.gz" >/dev/null 2>&1 || fail "man $name"
done
out=$("${run_env[@]}" LC_ALL=zh_CN.UTF-8 "$root/usr/bin/qvsettings" --help 2>&1) || fail "qvsettings --help in Chinese"
grep -q '打印机' <<<"$out" || fail "qvsettings --help is not Chinese under zh_CN: $out"
out=$("${run_env[@]}" "$root/usr/bin/qvsettings" --no-such-option 2>&1) && fail "an unknown option is accepted"
# The desktop entry's command without a display: a message, no crash.
out=$("${run_env[@]}" LC_ALL=C.UTF-8 "$root/usr/bin/qvsettings" --choose 2>&1) && fail "--choose without a display succeeded"
grep -q "cannot open a display" <<<"$out" && grep -q " 101" <<<"$out" || fail "qvsettings --choose without a display printed: $out"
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

# The Ansible collection where ansible-core looks for it: ansible-doc reads
# every module's documentation from the unpacked package.
collections=$root/usr/share/ansible/collections
for module in printer_info printer_settings printer_profile; do
  out=$("${run_env[@]}" LC_ALL=C.UTF-8 ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" \
    ansible-doc --json "qvsettings.printers.$module" 2>&1) || fail "ansible-doc qvsettings.printers.$module: $out"
  python3 -c 'import json, sys
doc = json.loads(sys.stdin.read())["qvsettings.printers." + sys.argv[1]]
assert doc["doc"]["module"] == sys.argv[1] and doc["examples"] and "printers" in doc["return"], doc
assert doc["doc"]["filename"].startswith(sys.argv[2]), doc["doc"]["filename"]' "$module" "$collections" <<<"$out" ||
    fail "ansible-doc does not read qvsettings.printers.$module from the package"
done
ok "Ansible collection qvsettings.printers, read by ansible-doc"

# --- CUPS driver and run mode 101 against the installed simulator ----------
# A private CUPS server; every part but its configuration is the system's.
# The README's name of the driver, lsb/usr/qvsettings/QA-210.ppd, is read by
# cups-driverd from /usr/share/ppd/qvsettings/QA-210.ppd, a path built into
# it. As root the server runs in a mount namespace of its own in which the
# unpacked package's usr/share/ppd lies over /usr/share/ppd: it reads the PPD
# where the package installs it, and nothing changes for anyone else.
# Without root a private model folder offers the PPD as qvsettings/QA-210.ppd
# instead, and the installed name goes unchecked; so does the queue, since
# CUPS runs its usb backend only for a server started as root (both are
# failures where CI=true).
export PATH="$PATH:/usr/sbin:/sbin"
cups=$work/cups
mkdir -p "$cups/log" "$cups/tmp" "$cups/data" "$work/printer"
chmod 1777 "$cups/tmp"
chmod 0777 "$work/printer"
for entry in /usr/share/cups/*; do
  [ "$(basename "$entry")" = model ] || ln -s "$entry" "$cups/data/"
done
ppd=lsb/usr/qvsettings/QA-210.ppd
launch=(unshare --mount --propagation private -- sh -c 'mount --bind "$0" /usr/share/ppd && exec "$@"'
  "$root/usr/share/ppd")
if [ "$(id -u)" != 0 ]; then
  why="not root"
elif [ ! -d /usr/share/ppd ]; then
  why="/usr/share/ppd, which the cups package makes, is missing"
elif ! unshare --mount --propagation private true 2>/dev/null; then
  why="no mount namespace can be made here"
else
  why=""
fi
if [ -n "$why" ]; then
  if [ "${CI:-}" = true ]; then
    fail "the queue with the installed PPD ($ppd) cannot be made: $why"
  else
    echo "skipped: the queue with the installed PPD ($ppd): $why; a private model folder stands in"
  fi
  ppd=qvsettings/QA-210.ppd
  launch=()
  mkdir "$cups/data/model"
  ln -s "$root/usr/share/ppd/qvsettings" "$cups/data/model/qvsettings"
fi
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
"${launch[@]}" cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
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
if grep -qxF "$ppd Quorvant QA-210" <<<"$models"; then
  ok "lpinfo -m lists the driver: $models"
else
  fail "lpinfo -m does not list $ppd \"Quorvant QA-210\": '$models'"
fi
if [ "$(id -u)" != 0 ]; then
  if [ "${CI:-}" = true ]; then
    fail "the queue and run mode 101 need root (CUPS's usb backend)"
  else
    echo "skipped: the queue and run mode 101 behind it: not root, and CUPS runs its usb backend only for root"
  fi
elif HOME=$work lpadmin -p QA-210 -E -v "usb://Quorvant/QA-210?serial=VQ0001" -m "$ppd"; then
  # The queue's PPD is the package's, byte for byte.
  cmp -s "$cups/ppd/QA-210.ppd" "$root/usr/share/ppd/qvsettings/QA-210.ppd" &&
    ok "lpadmin -m $ppd made the queue with the package's PPD" ||
    fail "the queue's PPD is not the package's"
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
  fail "lpadmin -m $ppd refused the installed PPD"
fi

if [ "$failures" != 0 ]; then
  echo "$failures check(s) of $deb failed" >&2
  exit 1
fi
echo "the package $deb passed every check"
