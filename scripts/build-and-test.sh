#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test; then the
# suite again under the sanitizers and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j2
scripts/sanitizers.sh
scripts/fuzz.sh 20
