#!/usr/bin/env bash
# Builds the Debian packages of qvsettings from debian/ with dpkg-buildpackage:
#
#   scripts/package.sh [OUT_DIR]
#
# The tracked files of the tree (as they are in the working tree, changes not
# yet committed included) are copied into a new temporary folder, and
# `dpkg-buildpackage -b -us -uc` builds there, so nothing of a build folder or
# of files git does not know reaches the package. The packages (qvsettings and
# qvsettings-dbgsym), the .buildinfo, the .changes and the build log land in
# OUT_DIR (default: build-deb in the tree); the path of the qvsettings package
# is the last line of the output. The temporary folder is removed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=${1:-$top/build-deb}

scripts/install-deps.sh

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qvsettings-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/qvsettings
mkdir "$src"

# The tracked files; in a tree that is no git checkout (an unpacked source
# package), everything but the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
  done < <(git ls-files -z) | tar --null --no-recursion -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build' --exclude='./build-*' --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

# The compilations go through ccache, with the copy as the base folder: the
# copy's random name is then no part of what the cache hashes.
# shellcheck source=scripts/lib/ccache.sh
. scripts/lib/ccache.sh
use_ccache "$src"

log=$out/build.log
jobs=$(nproc)
if ! (cd "$src" && dpkg-buildpackage -b -us -uc -J"$jobs") >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the package could not be built (the whole log: $log)" >&2
  exit 1
fi
rm -f "$out"/qvsettings_*.deb "$out"/qvsettings-dbgsym_*.deb "$out"/qvsettings_*.buildinfo \
  "$out"/qvsettings_*.changes
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
ls "$out"/qvsettings-dbgsym_*.deb >/dev/null
ls "$out"/qvsettings_*.deb
