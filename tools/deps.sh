#!/bin/sh
# Install what building, running and testing need (Debian 12), when missing.
set -e
PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql \
libqt6charts6-dev libgl1-mesa-dev libsodium-dev libshp-dev fonts-wqy-microhei qt6-translations-l10n poppler-utils \
postgresql-client libpq-dev libsqlite3-dev"
# postgresql-client: pg_dump and pg_restore, the backup of the network edition.
# libpq-dev, libsqlite3-dev: the core's check of results left open on a
# connection; libpq also the road benchmark's bulk floor on PostgreSQL (COPY).
[ -n "$WITH_POSTGRES" ] && PACKAGES="$PACKAGES postgresql"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
