#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test; then the
# suite again under the sanitizers and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Configured for /usr, the prefix of the installed program.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j2
# Once more in a Chinese desktop's locale: nothing may depend on the caller's.
LC_ALL=zh_CN.UTF-8 ctest --test-dir build --output-on-failure --no-tests=error -j2
bench/check_menu_load.sh build/bin/menu_load_bench  # menu load within 1.6x inih's parse
# The Debian package, built by dpkg-buildpackage in a clean copy of the tree
# and checked unpacked (nothing is installed).
deb=$(scripts/package.sh build/package | tail -n 1)
scripts/test-package.sh "$deb"
scripts/sanitizers.sh
scripts/fuzz.sh 20
