#!/usr/bin/env bash
# The output formats on the benchmark screenshot (1920x1080): each format at its default quality,
# encoded by our encoders, decoded by its reference decoder and compared with the original, beside
# cjpeg -quality 90: size, CPU time of one encoding (median of 5), peak memory of the process,
# PSNR, SSIM and butteraugli. Run by bench/run.sh.
# Usage: bench/run-formats.sh BUILD-DIR
set -euo pipefail

build=$(cd "${1:?usage: bench/run-formats.sh BUILD-DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/formats-common.sh"

"$build/bench/pelliwick-makebmp" "$work/arena.bmp"
"$build/bench/pelliwick-encode" png "$work/arena.bmp" "$work/arena.png" >/dev/null

# The median of five runs' CPU time (user + system), in milliseconds, of the command given.
cpu_ms() {
    for _ in 1 2 3 4 5; do
        { /usr/bin/time -f '%U %S' "$@" >/dev/null; } 2>&1 | awk '{ printf "%.0f\n", ($1 + $2) * 1000 }'
    done | sort -n | sed -n 3p
}

# Peak resident memory of the command given, in kilobytes.
peak_kb() {
    { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1
}

printf '%-22s %9s %8s %9s %7s %7s %6s %6s\n' encoder bytes cpu_ms peak_kb psnr ssim ba_3 ba_max
row() {
    local name=$1 out=$2
    shift 2
    local cpu peak decoded
    cpu=$(cpu_ms "$@")
    peak=$(peak_kb "$@")
    decoded=$(decode "$out")
    read -r psnr ssim ba3 bamax < <("$build/bench/pelliwick-compare" "$work/arena.png" "$decoded")
    printf '%-22s %9s %8s %9s %7s %7s %6s %6s\n' "$name" "$(stat -c %s "$out")" "$cpu" "$peak" \
        "$psnr" "$ssim" "$ba3" "$bamax"
}

row "cjpeg -quality 90" "$work/cjpeg.jpg" \
    cjpeg -quality 90 -dct float -outfile "$work/cjpeg.jpg" "$work/arena.bmp"
for format in jpeg png webp avif jxl; do
    out=$work/ours.$(extension "$format")
    quality=$("$build/bench/pelliwick-encode" --default-quality "$format")
    label="ours $format"
    [[ $quality != 0 ]] && label+=" q$quality"
    row "$label" "$out" "$build/bench/pelliwick-encode" "$format" "$work/arena.bmp" "$out"
done
if ! cmp -s "$work/ours.jpg" "$work/cjpeg.jpg"; then
    echo "ours jpeg: DIFFERS from cjpeg's" >&2
    exit 1
fi
echo "ours jpeg: byte-identical to cjpeg's"
