#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j2
# Once more in a Chinese desktop's locale: nothing may depend on the caller's.
LC_ALL=zh_CN.UTF-8 ctest --test-dir build --output-on-failure -j2
