#!/usr/bin/env bash
# The measurements behind the lossy formats' default qualities: each scene (the benchmark arena,
# a dark indoor frame with a HUD, a bright outdoor frame) encoded by our encoders at a range of
# qualities, decoded by the reference decoders, and compared with the original, beside JPEG at
# quality 90 (cjpeg). One line per encoding: scene, format, quality, bytes, CPU milliseconds,
# PSNR, SSIM, butteraugli (3-norm, maximum). Takes some minutes.
# Usage: bench/sweep-formats.sh BUILD-DIR [FORMAT[:Q,Q...]...]
#   formats webp, avif, jxl (all by default), each at the qualities given or at a standard range.
set -euo pipefail

build=$(cd "${1:?usage: bench/sweep-formats.sh BUILD-DIR [FORMAT[:Q,Q...]...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/formats-common.sh"

declare -A qualities=(
    [webp]="75 80 85 88 90 92 95"
    [avif]="50 55 60 65 70 75 80 85"
    [jxl]="80 84 86 88 90 92 94"
)
formats=()
for choice in "${@:-webp avif jxl}"; do
    for item in $choice; do
        format=${item%%:*}
        [[ $item == *:* ]] && qualities[$format]=${item#*:}
        qualities[$format]=${qualities[$format]//,/ }
        formats+=("$format")
    done
done

printf '%-8s %-5s %4s %9s %7s %7s %7s %6s %6s\n' scene format q bytes cpu_ms psnr ssim ba_3 ba_max
for scene in arena indoor outdoor; do
    "$build/bench/pelliwick-makebmp" --scene "$scene" "$work/$scene.bmp"
    "$build/bench/pelliwick-encode" png "$work/$scene.bmp" "$work/$scene.png" >/dev/null
    measure "$scene" jpeg 90 reference
    for format in "${formats[@]}"; do
        for q in ${qualities[$format]}; do
            measure "$scene" "$format" "$q"
        done
    done
done
