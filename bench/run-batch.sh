#!/usr/bin/env bash
# One pelliwick-convert run over a game folder of screenshots in mode "dest" (flushes and
# deletions included, one worker per core) against a shell loop of cjpeg and cjpeg under
# `xargs -P` (as many at once as cores) over the same bitmaps, in one hyperfine session; then the
# run's peak memory against what its workers may hold.
#   bench/run-batch.sh BUILD_DIR
# BATCH_FILES (default 100) bitmaps of 1920x1080; BATCH_RUNS (default 5) timed runs each.
# Needs pelliwick-convert built in BUILD_DIR, cjpeg and hyperfine; the game frame comes from
# the benchmarks' pelliwick-makebmp when it is built, else from a pattern drawn here.
set -euo pipefail

build=${1:?usage: bench/run-batch.sh BUILD_DIR}
files=${BATCH_FILES:-100}
runs=${BATCH_RUNS:-5}
program=$(cd "$build" && pwd)/bin/pelliwick-convert
work=$(cd "$build" && pwd)/bench-batch

makebmp=$(cd "$build" && pwd)/bench/pelliwick-makebmp

cores=$(nproc)
jobs=$(( cores > 8 ? 8 : cores ))
for tool in cjpeg djpeg hyperfine; do
    command -v "$tool" >/dev/null || { echo "run-batch: $tool is missing" >&2; exit 2; }
done
[[ -x $program ]] || { echo "run-batch: $program is not built" >&2; exit 2; }

mkdir -p "$work/pristine"
if [[ $(find "$work/pristine" -name 'shot*.bmp' | wc -l) -ne $files ]]; then
    rm -f "$work/pristine"/*
    if [[ -x $makebmp ]]; then
        "$makebmp" "$work/picture.bmp"
    else
    # A 1920x1080 picture with smooth areas and fine texture, as a game screenshot has,
    # made into a 24-bit bitmap by the reference tools.
    LC_ALL=C awk 'BEGIN {
        w = 1920; h = 1080
        printf "P6\n%d %d\n255\n", w, h
        for (y = 0; y < h; y++) for (x = 0; x < w; x++)
            printf "%c%c%c", int(128 + 127 * sin(x / 40.0) * cos(y / 30.0)),
                             int(x / 8 + y / 4) % 256, (x * y + x) % 251
    }' > "$work/picture.ppm"
    cjpeg -quality 100 "$work/picture.ppm" | djpeg -bmp > "$work/picture.bmp"
    fi
    for i in $(seq -f '%04g' 1 "$files"); do
        cp "$work/picture.bmp" "$work/pristine/shot$i.bmp"
    done
    rm -f "$work/picture.ppm" "$work/picture.bmp"
fi

# The run deletes its bitmaps: each timed run gets fresh links to the pristine files.
prepare_run="rm -rf '$work/game' '$work/dest' && mkdir -p '$work/game/system' '$work/dest' &&
    cp -l '$work/pristine'/shot*.bmp '$work/game/system/' && sync"
prepare_loop="rm -rf '$work/loop' && mkdir -p '$work/loop' && sync"
prepare_xargs="rm -rf '$work/xargs' && mkdir -p '$work/xargs' && sync"
run="'$program' -q -m dest -d '$work/dest' '$work/game'"
loop="for f in '$work/pristine'/shot*.bmp; do
    cjpeg -quality 90 -dct float -outfile '$work/loop/'\$(basename \"\$f\" .bmp).jpg \"\$f\"; done"
parallel="cd '$work/pristine' && ls shot*.bmp | xargs -P $cores -I{} \
    cjpeg -quality 90 -dct float -outfile '$work/xargs/{}.jpg' {}"

hyperfine --style basic --runs "$runs" --export-csv "$work/times.csv" \
    --command-name "pelliwick-convert run of $files files in mode dest" --prepare "$prepare_run" "$run" \
    --command-name "cjpeg loop over $files files" --prepare "$prepare_loop" "$loop" \
    --command-name "cjpeg under xargs -P$cores over $files files" --prepare "$prepare_xargs" "$parallel"

# Columns: command, mean, stddev, median, user, system, min, max.
awk -F, -v n="$files" -v j="$jobs" 'NR == 2 { a = $4; ca = $5 + $6 } NR == 3 { b = $4; cb = $5 + $6 }
NR == 4 { x = $4 } END {
    r = a / b
    printf "batch of %d, %d workers: pelliwick-convert %.3f s, cjpeg loop %.3f s, xargs cjpeg %.3f s (medians)\n",
           n, j, a, b, x
    printf "ratio to the cjpeg loop %.3f (target <= 0.12): %s; xargs cjpeg to the loop %.3f\n",
           r, r <= 0.12 ? "met" : "NOT met", x / b
    printf "cpu time ratio (user+system): %.3f\n", ca / cb
}' "$work/times.csv"

# Peak memory of one run (GNU time's maximum resident set), against workers x 4 MB + 10 MB.
if [[ -x /usr/bin/time ]]; then
    bash -c "$prepare_run"
    /usr/bin/time -f %M -o "$work/peak" "$program" -q -m dest -d "$work/dest" "$work/game"
    awk -v kb="$(cat "$work/peak")" -v j="$jobs" 'BEGIN {
        limit = j * 4 + 10
        printf "peak memory %.1f MB (limit %d workers x 4 MB + 10 MB = %d MB): %s\n",
               kb / 1024, j, limit, kb / 1024 <= limit ? "met" : "NOT met"
    }'
else
    echo "run-batch: GNU time (/usr/bin/time) is missing; no peak memory" >&2
fi
rm -rf "$work/game" "$work/dest" "$work/loop" "$work/xargs"
