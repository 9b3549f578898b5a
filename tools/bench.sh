#!/bin/sh
# The road benchmark: build roadbench and run the month's road of a synthetic
# office on SQLite and, when the PostgreSQL server of the tests answers
# (PGHOST/PGPORT/PGUSER, database BRELLIN_TEST_PG_DATABASE or brellin_test),
# on PostgreSQL too; one table per engine and size.
#   tools/bench.sh [meters ...]        default: 5000
# BENCH_SEED sets the office's seed; the SQLite file is build/roadbench.db.
set -e
cd "$(dirname "$0")/.."
sh tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target roadbench
SIZES="${*:-5000}"
SEED="${BENCH_SEED:-21}"
PGDB="${BRELLIN_TEST_PG_DATABASE:-brellin_test}"
postgres=""
if psql -d "$PGDB" -Atqc 'select 1' >/dev/null 2>&1; then postgres=yes; fi
for n in $SIZES; do
  echo "== SQLite, $n meters"
  build/bin/roadbench --meters "$n" --seed "$SEED" --db build/roadbench.db
  if [ -n "$postgres" ]; then
    echo "== PostgreSQL, $n meters"
    build/bin/roadbench --meters "$n" --seed "$SEED" --db postgres
  else
    echo "== PostgreSQL: no server answers for database $PGDB (PGHOST/PGPORT/PGUSER); skipped"
  fi
done
