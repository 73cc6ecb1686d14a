#!/usr/bin/env bash
# Times `pelliwick-convert --file` against `cjpeg -quality 90 -dct float` as whole processes on
# a realistic 1920x1080 24-bit game frame, side by side, and compares their peak memory; then
# runs the Google Benchmark program and any further benchmark scripts beside this one (among them
# run-formats.sh: every output format at its default quality beside cjpeg -quality 90).
# Usage: bench/run.sh BUILD-DIR   (a Release build configured with -DPELLIWICK_BENCH=ON)
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD-DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
convert=$build/bin/pelliwick-convert
makebmp=$build/bench/pelliwick-makebmp
target_ratio=0.45

for tool in "$convert" "$makebmp"; do
    [[ -x $tool ]] || { echo "bench: $tool is missing; build $build first" >&2; exit 1; }
done
command -v cjpeg >/dev/null || { echo "bench: cjpeg is missing (libjpeg-turbo-progs)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bmp=$work/scene.bmp
"$makebmp" "$bmp"
ours=("$convert" --file "$bmp" "$work/ours.jpg")
theirs=(cjpeg -quality 90 -dct float -outfile "$work/cjpeg.jpg" "$bmp")

echo "== 1920x1080 24-bit bitmap, $(stat -c %s "$bmp") bytes"
"${ours[@]}"
"${theirs[@]}"
if cmp -s "$work/ours.jpg" "$work/cjpeg.jpg"; then
    echo "output: byte-identical to cjpeg's ($(stat -c %s "$work/ours.jpg") bytes)"
else
    echo "output: DIFFERS from cjpeg's" >&2
    exit 1
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "== time, whole processes"
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 10 --runs 100 --export-json "$work/times.json" \
        "${ours[*]}" "${theirs[*]}" | grep -E 'Time|Range|±' || true
    mapfile -t means < <(grep -o '"mean": *[0-9.e+-]*' "$work/times.json" | awk '{print $2}')
    mapfile -t users < <(grep -o '"user": *[0-9.e+-]*' "$work/times.json" | awk '{print $2}')
    mapfile -t systems < <(grep -o '"system": *[0-9.e+-]*' "$work/times.json" | awk '{print $2}')
    ours_s=${means[0]} theirs_s=${means[1]}
    cpu_ours=$(awk -v u="${users[0]}" -v s="${systems[0]}" 'BEGIN { print u + s }')
    cpu_theirs=$(awk -v u="${users[1]}" -v s="${systems[1]}" 'BEGIN { print u + s }')
    echo "cpu time ratio (user+system): $(ratio "$cpu_ours" "$cpu_theirs")"
else
    # Alternate the two so that both see the same machine load; take the medians.
    : >"$work/ours.t"
    : >"$work/theirs.t"
    for _ in $(seq 60); do
        for side in ours theirs; do
            start=$EPOCHREALTIME
            if [[ $side == ours ]]; then "${ours[@]}"; else "${theirs[@]}"; fi
            awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }' >>"$work/$side.t"
        done
    done
    median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    ours_s=$(median "$work/ours.t")
    theirs_s=$(median "$work/theirs.t")
fi
r=$(ratio "$ours_s" "$theirs_s")
printf 'pelliwick-convert %.1f ms   cjpeg %.1f ms   ratio %s (target <= %s): %s\n' \
    "$(awk -v s="$ours_s" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="$theirs_s" 'BEGIN { print s * 1000 }')" "$r" "$target_ratio" \
    "$(awk -v r="$r" -v t="$target_ratio" 'BEGIN { print (r <= t) ? "met" : "NOT met" }')"

echo "== peak memory (maximum resident set, largest of 5 runs)"
peak() {
    local most=0 kb
    for _ in 1 2 3 4 5; do
        kb=$( { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1)
        ((kb > most)) && most=$kb
    done
    echo "$most"
}
if [[ -x /usr/bin/time ]]; then
    ours_kb=$(peak "${ours[@]}")
    theirs_kb=$(peak "${theirs[@]}")
    echo "pelliwick-convert ${ours_kb} KB   cjpeg ${theirs_kb} KB: $( ((ours_kb <= theirs_kb)) && echo "met" || echo "NOT met")"
    "$makebmp" --claim "$work/claim.bmp" 65500 2000
    claim_kb=$(peak "$convert" --file "$work/claim.bmp" "$work/claim.jpg")
    echo "a 54-byte file claiming 65500x2000 (375 MB of rows): ${claim_kb} KB"
else
    echo "(GNU time is not installed: skipped)"
fi

echo "== Google Benchmark"
"$build/bench/bench_convert" --benchmark_min_time=0.5

for extra in "$here"/run-*.sh; do
    [[ -x $extra ]] || continue
    echo "== $(basename "$extra")"
    "$extra" "$build"
done
