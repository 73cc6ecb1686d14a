#!/usr/bin/env bash
# Peak memory of the formats whose libraries take the picture whole, at the largest picture each
# accepts (WebP 16383 x 16383; AVIF and JPEG XL 16384 x 16384, 2^28 pixels), and of JPEG and PNG
# on the same picture for comparison. Not run by `make bench`: it writes an 805 MB bitmap, takes
# minutes and needs about 12 GB of free memory for JPEG XL.
# Usage: bench/largest-formats.sh BUILD-DIR [FORMAT...]
set -euo pipefail

build=$(cd "${1:?usage: bench/largest-formats.sh BUILD-DIR [FORMAT...]}" && pwd)
shift
formats=("$@")
((${#formats[@]})) || formats=(jpeg png webp avif jxl)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-5s %-13s %10s %9s %9s\n' format picture peak_kb wall_s cpu_s
for format in "${formats[@]}"; do
    side=16384
    [[ $format == webp ]] && side=16383
    [[ -f $work/$side.bmp ]] || "$build/bench/pelliwick-makebmp" "$work/$side.bmp" "$side" "$side"
    read -r peak wall user system < <({ /usr/bin/time -f '%M %e %U %S' \
        "$build/bench/pelliwick-encode" "$format" "$work/$side.bmp" "$work/out" >/dev/null; } 2>&1 |
        tail -n 1)
    printf '%-5s %-13s %10s %9s %9s\n' "$format" "${side}x${side}" "$peak" "$wall" \
        "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"
    rm -f "$work/out"
done
