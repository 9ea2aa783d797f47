#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test
# An incremental Ninja build can miss moc for a newly added Q_OBJECT header;
# dropping the stamp makes automoc rescan (it regenerates only what changed).
rm -f build/src/velunar_*_autogen/timestamp
cmake --build build
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"
