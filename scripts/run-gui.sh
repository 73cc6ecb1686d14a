#!/usr/bin/env bash
# Starts the window from the build folder given as argument, or says why it cannot.
set -euo pipefail
build=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "pelliwick: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start 'make run' from a desktop session, or run $build/bin/pelliwick there." >&2
    exit 1
fi
exec "$build/bin/pelliwick"
