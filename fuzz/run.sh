#!/usr/bin/env bash
# Runs every libFuzzer target found in the build for the given number of seconds each, starting
# from its seed corpus fuzz/corpus/<name>/. New inputs go to BUILD-DIR/fuzz-corpus/<name>/, and a
# crash, leak or sanitizer report leaves its input in BUILD-DIR/fuzz-artifacts/<name>/.
# Usage: fuzz/run.sh BUILD-DIR SECONDS
set -euo pipefail

build=$(cd "${1:?usage: fuzz/run.sh BUILD-DIR SECONDS}" && pwd)
seconds=${2:?usage: fuzz/run.sh BUILD-DIR SECONDS}
here=$(cd "$(dirname "$0")" && pwd)

failed=()
found=0
for source in "$here"/fuzz_*.cpp; do
    [[ -e $source ]] || continue
    target=$(basename "$source" .cpp)
    name=${target#fuzz_}
    binary=$build/fuzz/$target
    if [[ ! -x $binary ]]; then
        echo "fuzz: $binary is missing; build $build with -DPELLIWICK_FUZZ=ON" >&2
        failed+=("$target")
        continue
    fi
    found=$((found + 1))
    corpus=$build/fuzz-corpus/$name
    artifacts=$build/fuzz-artifacts/$name
    mkdir -p "$corpus" "$artifacts"
    seeds=()
    [[ -d $here/corpus/$name ]] && seeds=("$here/corpus/$name")
    echo "== $target for ${seconds}s"
    if ! "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
        >"$build/fuzz-$name.log" 2>&1; then
        tail -n 40 "$build/fuzz-$name.log"
        failed+=("$target")
    else
        grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' \
            "$build/fuzz-$name.log" || tail -n 3 "$build/fuzz-$name.log"
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzz: FAILED: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
    exit 1
fi
echo "fuzz: $found target(s) ran ${seconds}s each without a finding"
