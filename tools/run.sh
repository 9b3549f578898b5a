#!/bin/sh
# Install what is missing, build, and start Brellin on the embedded database
# (VREX.db in the program folder build/bin, created at the first start).
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Brellin readerlink
exec build/bin/Brellin "$@"
