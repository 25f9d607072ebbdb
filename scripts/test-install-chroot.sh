#!/usr/bin/env bash
# Installs the Debian package for real in a throw-away Debian 12 chroot and
# uses it as a desktop user would, without a display:
#
#   sudo scripts/test-install-chroot.sh CHROOT PACKAGE.deb
#
# CHROOT is made with debootstrap when it does not exist yet (network
# needed):  debootstrap --variant=minbase bookworm CHROOT
#
# Inside it: apt-get install ./qvsettings_*.deb (with what it recommends),
# the CUPS server started, `lpinfo -m` must list the installed PPD, a queue
# made with `lpadmin -m`, then as the ordinary user "desk": the installed
# simulator as a virtual USB printer and run mode 101 through the installed
# port library and driver menu; the options file in /etc/xdg must be a
# conffile with the port list. Then the package is installed again,
# upgraded to a later version (an administrator's edit of the options file
# stays) and purged: nothing of it may stay, the user's files must. Not part
# of scripts/build-and-test.sh (it downloads a few hundred megabytes); run
# it once for a release.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -f "$2" ]; then
  echo "usage: $0 CHROOT PACKAGE.deb" >&2
  exit 2
fi
if [ "$(id -u)" != 0 ]; then
  echo "$0 needs root (chroot, mount)" >&2
  exit 2
fi
root=$1
deb=$2
if [ ! -x "$root/bin/sh" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi

cupsd_pid=""
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$cupsd_pid" ]; then kill "$cupsd_pid" 2>/dev/null && wait "$cupsd_pid" 2>/dev/null || true; fi
  mountpoint -q "$root/dev" && umount "$root/dev"
  mountpoint -q "$root/proc" && umount "$root/proc"
  return 0
}
trap cleanup EXIT
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
mountpoint -q "$root/dev" || mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages start no services here; the CUPS server is started below and
# stopped at the end.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
as_desk() {
  chroot "$root" setpriv --reuid=1000 --regid=1000 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/home/desk LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/1000 "$@"
}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# The user at the desk.
grep -q '^desk:' "$root/etc/passwd" || echo 'desk:x:1000:1000:Desk:/home/desk:/bin/sh' >>"$root/etc/passwd"
grep -q '^desk:' "$root/etc/group" || echo 'desk:x:1000:' >>"$root/etc/group"
mkdir -p "$root/home/desk" "$root/run/user/1000"
chown 1000:1000 "$root/home/desk" "$root/run/user/1000"
chmod 0700 "$root/run/user/1000"

name=$(basename "$deb")
cp "$deb" "$root/tmp/$name"
in_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq "/tmp/$name" >/dev/null
in_root dpkg -s qvsettings | grep -q '^Status: install ok installed' && ok "apt-get install ./$name" ||
  fail "the package is not installed"
in_root dpkg -L qvsettings | sort >"$root/tmp/qvsettings.files"
options=/etc/xdg/qvsettings/qvsettings.ini
in_root dpkg-query -W -f='${Conffiles}\n' qvsettings | grep -q "^ $options " && ok "$options is a conffile" ||
  fail "$options is no conffile"
grep -qx 'LocalPorts=LPT1  COM1  _USB' "$root$options" && ok "$options lists LPT1, COM1 and the USB printers" ||
  fail "$options: $(cat "$root$options")"
for dep in cups fonts-noto-cjk qt6-qpa-plugins qt6-wayland libqt6widgets6; do
  in_root dpkg -s "$dep" >/dev/null 2>&1 || fail "$dep was not installed with the package"
done

# The CUPS server of the chroot, in the foreground so that it can be stopped.
mkdir -p "$root/run/cups"
chroot "$root" /usr/sbin/cupsd -f &
cupsd_pid=$!
for _ in $(seq 100); do
  [ -S "$root/run/cups/cups.sock" ] && break
  sleep 0.1
done
models=""
for _ in $(seq 50); do
  models=$(in_root lpinfo -m 2>/dev/null | grep -F Quorvant || true)
  [ -n "$models" ] && break
  sleep 0.2
done
echo "lpinfo -m: $models"
ppd=$(awk '/Quorvant QA-210$/ {print $1; exit}' <<<"$models")
[ "$ppd" = lsb/usr/qvsettings/QA-210.ppd ] && ok "lpinfo -m lists $ppd" || fail "lpinfo -m: '$models'"
in_root lpadmin -p QA-210 -E -v "usb://Quorvant/QA-210?serial=VQ0001" -m "${ppd:-lsb/usr/qvsettings/QA-210.ppd}" &&
  ok "lpadmin -m $ppd" || fail "lpadmin refused the installed PPD"

# The user's virtual printer and run mode 101, with nothing but the package.
# exec: $! is then the simulator itself, which the end stops.
(exec chroot "$root" setpriv --reuid=1000 --regid=1000 --clear-groups \
  env -i PATH=/usr/bin:/bin HOME=/home/desk LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/1000 \
  qvprinter-sim --socket /run/user/1000/qa210.sock \
  --menu /usr/share/qvsettings/drivers/3/QA-210_Settings.Dat >"$root/tmp/sim.out") &
sim_pid=$!
for _ in $(seq 100); do
  grep -qx ready "$root/tmp/sim.out" 2>/dev/null && break
  sleep 0.1
done
printf '[QA210]\nSocket=/run/user/1000/qa210.sock\nDeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;\n' \
  >"$root/home/desk/virtual.ini"
if as_desk VXR_RW_VIRTUAL=/home/desk/virtual.ini qvsettings QA-210 101; then
  report="$root/run/user/1000/Quorvant Printer/QA-210"
  grep -q '^0 = Current :' "$report" && ok "run mode 101 as desk wrote the report" || fail "no report"
else
  fail "run mode 101 as desk"
fi
as_desk qvsettings --version | grep -q '^qvsettings ' && ok "qvsettings --version" || fail "qvsettings --version"
as_desk env LANG=zh_CN.UTF-8 qvsettings --help | grep -q '打印机' && ok "qvsettings --help in Chinese" ||
  fail "qvsettings --help in Chinese"
[ -f "$root/home/desk/.config/qvsettings/usb-ports.ini" ] || fail "the user's usb-ports.ini was not made"
kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# Installed again, upgraded, purged. The administrator's edit of the
# options file survives the upgrade.
printf '\n; edited by the administrator\n' >>"$root$options"
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --reinstall "/tmp/$name" >/dev/null &&
  ok "installed twice" || fail "apt-get install --reinstall"
work=$root/tmp/upgrade
rm -rf "$work"
dpkg-deb -R "$deb" "$work"
version=$(sed -n 's/^Version: //p' "$work/DEBIAN/control")
sed -i "s/^Version: .*/Version: ${version}+1/" "$work/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work" "$root/tmp/upgrade.deb" >/dev/null
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq /tmp/upgrade.deb >/dev/null &&
  in_root dpkg -s qvsettings | grep -q "^Version: ${version}+1" && ok "upgraded to ${version}+1" || fail "upgrade"
grep -qx '; edited by the administrator' "$root$options" && ok "the administrator's options stay after the upgrade" ||
  fail "the upgrade undid the administrator's edit of $options"
in_root lpadmin -x QA-210 || true
DEBIAN_FRONTEND=noninteractive in_root apt-get purge -y -qq qvsettings >/dev/null && ok "purged" || fail "purge"
# Shared directories (/usr/bin, ...) stay; the package's own (every path
# with "qvsettings" in it) and all its files must go.
left=""
while read -r f; do
  [ -e "$root$f" ] || continue
  if [ -d "$root$f" ] && [[ "$f" != *qvsettings* ]]; then continue; fi
  left="$left $f"
done <"$root/tmp/qvsettings.files"
[ -z "$left" ] && ok "nothing of the package stays" || fail "left after purge:$left"
[ -f "$root/home/desk/.config/qvsettings/usb-ports.ini" ] && ok "the user's usb-ports.ini stays" ||
  fail "the user's usb-ports.ini is gone"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed, used, upgraded and purged in $root"
