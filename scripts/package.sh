#!/usr/bin/env bash
# Packs what BUILD_DIR built as one Debian package in OUT_DIR and checks it with lintian.
#   scripts/package.sh BUILD_DIR OUT_DIR
# Any older pelliwick_*.deb in OUT_DIR is removed first, so exactly one is left. Fails when
# lintian finds an error; a warning must be mended or explained in packaging/lintian-overrides.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
if [[ ! -f $build/CPackConfig.cmake ]]; then
    echo "error: $build has no CPackConfig.cmake (configure it with the window, PELLIWICK_GUI=ON)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "error: cpack could not build the package" >&2
    exit 1
fi
debs=("$work"/pelliwick_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
    cat "$work/cpack.log" >&2
    echo "error: cpack left ${#debs[@]} packages, expected one pelliwick_*.deb" >&2
    exit 1
fi
rm -f "$out"/pelliwick_*.deb
deb=$out/$(basename "${debs[0]}")
mv "${debs[0]}" "$deb"
echo "Built $deb"

# lintian says it should not run as root but works; the notice is of no use here.
if ! lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2) \
    | tee "$work/lintian.log"; then
    echo "error: lintian finds errors in $deb" >&2
    exit 1
fi
if grep -q '^W:' "$work/lintian.log"; then
    echo "note: lintian warns; mend each warning or explain it in packaging/lintian-overrides" >&2
fi
echo "lintian finds no error in $deb"
