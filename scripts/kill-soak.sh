#!/usr/bin/env bash
# Kills pelliwick-convert at random moments for a long while in every mode, watching too (the fault test's
# trials with a larger time budget) and prints the tally of each mode.
# Usage: scripts/kill-soak.sh BUILD-DIR [SECONDS]   (default 600 seconds in all)
set -euo pipefail
build=$(cd "${1:?usage: scripts/kill-soak.sh BUILD-DIR [SECONDS]}" && pwd)
seconds=${2:-600}
PELLIWICK_KILL_SECONDS=$seconds PELLIWICK_BINARY_DIR=$build \
    "$build/tests/test_faults" --gtest_filter='*KilledRun*' | grep -E '^\[ (killed|  PASSED|  FAILED)'
