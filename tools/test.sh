#!/bin/sh
# Build everything and run all tests. SQLite by default; with
# BRELLIN_TEST_DB=postgres the database tests run on the PostgreSQL server of
# PGHOST/PGPORT/PGUSER, database BRELLIN_TEST_PG_DATABASE (default brellin_test).
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
