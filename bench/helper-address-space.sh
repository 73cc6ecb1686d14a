#!/usr/bin/env bash
# The address space the encoder helper needs for a picture, found by halving the limit it is given
# until the picture just encodes: for a 1920x1080 screenshot in each format on one thread and on
# every processor, a tiny picture (what the libraries and threads map alone), and JPEG XL's widest
# picture, 262144 x 1. The base and the share of each thread in picture/encoderprocess.cpp are
# chosen from these. Not run by bench/run.sh (it takes a minute).
# Usage: bench/helper-address-space.sh BUILD-DIR
set -euo pipefail

build=$(cd "${1:?usage: bench/helper-address-space.sh BUILD-DIR}" && pwd)
helper=$build/bin/pelliwick-encoder
[[ -x $helper ]] || { echo "bench: $helper is missing; build $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

# needed FORMAT QUALITY THREADS WIDTH HEIGHT: the least limit, in MiB, that the picture encodes in.
needed() {
    local pixels=$work/pixels.$4x$5 low=8 high=8192 middle
    [[ -f $pixels ]] || head -c $(($4 * $5 * 3)) /dev/urandom >"$pixels"
    while ((high - low > 4)); do
        middle=$(((low + high) / 2))
        if "$helper" "$1" "$2" "$3" "$4" "$5" $((middle << 20)) 0 3<"$pixels" 4>"$work/out" \
            5>"$work/report" 2>/dev/null; then
            high=$middle
        else
            low=$middle
        fi
    done
    printf '%-5s %3s threads %6sx%-6s %5s MiB\n' "$1" "$3" "$4" "$5" "$high"
}

for threads in 1 "$cores"; do
    needed webp 91 "$threads" 1920 1080
    needed avif 82 "$threads" 1920 1080
    needed jxl 91 "$threads" 1920 1080
    needed jxl 91 "$threads" 16 16
done
needed jxl 91 1 262144 1
