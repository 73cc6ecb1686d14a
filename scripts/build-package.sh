#!/usr/bin/env bash
# Builds the programs for the Debian package and packs them: Release, installed under /usr,
# compiled and linked with the flags dpkg-buildflags gives every Debian package (hardening
# included), then scripts/package.sh packs and checks them.
#   scripts/build-package.sh BUILD_DIR JOBS WERROR(ON|OFF) OUT_DIR
set -euo pipefail
build=$1
jobs=$2
werror=$3
out=$4

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
cmake -S "$(dirname "$0")/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DPELLIWICK_TESTS=OFF -DPELLIWICK_WERROR="$werror" \
    -DCMAKE_C_FLAGS="$(flag CFLAGS) $(flag CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(flag CXXFLAGS) $(flag CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)"
cmake --build "$build" -j "$jobs"
"$(dirname "$0")/package.sh" "$build" "$out"
