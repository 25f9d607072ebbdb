#!/usr/bin/env bash
# Builds the Debian packages twice and compares them byte for byte:
#
#   scripts/check-reproducible.sh [OUT_DIR]
#
# Both builds are scripts/package.sh, each in a clean copy of the tree, but
# in two folders of different names and lengths, at two different times (the
# second starts at least a minute after the first has ended), in two time
# zones, two locales and with two umasks. The packages of each build land in
# OUT_DIR/first and OUT_DIR/second (default OUT_DIR: build-repro in the
# tree). Where two packages differ, diffoscope (installed here with apt-get
# when missing) writes what differs to OUT_DIR/NAME.diffoscope.txt. Then
# neither build's folder may appear in any file of its packages.
#
# Exit status 0 when every package is identical and no build path is found.
# Takes two package builds' time; not part of scripts/build-and-test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=${1:-$top/build-repro}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/first" "$out/second" "$out"/*.diffoscope.txt

work=$(mktemp -d "${TMPDIR:-/tmp}/qvsettings-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/a-second-folder-with-a-longer-name/below"
folders=("$work/a" "$work/a-second-folder-with-a-longer-name/below")
zones=(UTC Asia/Shanghai)
locales=(C.UTF-8 zh_CN.UTF-8)
umasks=(022 002)
names=(first second)

for i in 0 1; do
  if [ "$i" = 1 ]; then
    echo "waiting a minute before the second build"
    sleep 61
  fi
  echo "build ${names[$i]}: $(date -u '+%F %T') UTC, in ${folders[$i]}, TZ=${zones[$i]}," \
    "LC_ALL=${locales[$i]}, umask ${umasks[$i]}"
  (umask "${umasks[$i]}" &&
    TMPDIR=${folders[$i]} TZ=${zones[$i]} LC_ALL=${locales[$i]} scripts/package.sh "$out/${names[$i]}" >/dev/null)
done

failures=0
for deb in "$out"/first/*.deb; do
  name=$(basename "$deb")
  other=$out/second/$name
  if [ ! -f "$other" ]; then
    echo "FAIL: $name was built only once" >&2
    failures=$((failures + 1))
  elif cmp -s "$deb" "$other"; then
    echo "identical: $name ($(sha256sum <"$deb" | cut -c1-16)...)"
  else
    echo "FAIL: $name differs between the builds" >&2
    failures=$((failures + 1))
    if ! command -v diffoscope >/dev/null; then
      SUDO=""
      [ "$(id -u)" -eq 0 ] || SUDO="sudo"
      DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends diffoscope >/dev/null
    fi
    diffoscope --text "$out/$name.diffoscope.txt" "$deb" "$other" || true
    head -n 60 "$out/$name.diffoscope.txt" >&2
    echo "(the whole difference: $out/$name.diffoscope.txt)" >&2
  fi
done

# Neither build's folder in any file, compressed ones read uncompressed.
for i in 0 1; do
  unpacked=$work/unpacked-${names[$i]}
  for deb in "$out/${names[$i]}"/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
  done
  found=$(python3 - "$unpacked" "${folders[$i]}" <<'CHECK'
import gzip, os, sys
root, folder = sys.argv[1], sys.argv[2].encode()
for base, _, files in os.walk(root):
    for name in files:
        path = os.path.join(base, name)
        if os.path.islink(path):
            continue
        data = open(path, "rb").read()
        if name.endswith(".gz"):
            data = gzip.decompress(data)
        if folder in data:
            print(os.path.relpath(path, root))
CHECK
  )
  if [ -n "$found" ]; then
    echo "FAIL: the ${names[$i]} build's folder ${folders[$i]} is written in: $found" >&2
    failures=$((failures + 1))
  fi
done

if [ "$failures" != 0 ]; then
  echo "$failures fault(s): the packages are not reproducible" >&2
  exit 1
fi
echo "reproducible: both builds made the same packages, byte for byte, and hold no build path"
