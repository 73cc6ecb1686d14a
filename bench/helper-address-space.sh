#!/usr/bin/env bash
# The address space the encoder helper needs for a picture beyond what it has mapped once started,
# found by halving the limit it is given until the picture (of noise) just encodes: for a 1920x1080 screenshot in each format on one thread and on
# every processor, a tiny picture (what the libraries and threads map alone), and JPEG XL's widest
# picture, 262144 x 1. The base and the share of each thread in picture/encoderprocess.cpp are
# chosen from these. Not run by bench/run.sh (it takes a minute).
# Usage: bench/helper-address-space.sh BUILD-DIR
set -euo pipefail

build=$(cd "${1:?usage: bench/helper-address-space.sh BUILD-DIR}" && pwd)
encode=$build/bench/pelliwick-encode
[[ -x $encode ]] || { echo "bench: $encode is missing; build $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

# The escapes of NUMBER as four bytes, little-endian, for printf.
le32() { printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# A top-down 24-bit bitmap of noise, WIDTH x HEIGHT, rows padded to four bytes.
noise() {
    local stride=$((($1 * 3 + 3) / 4 * 4))
    {
        printf "BM$(le32 $((54 + stride * $2)))$(le32 0)$(le32 54)$(le32 40)"
        printf "$(le32 "$1")$(le32 $((-$2)))\\x01\\0\\x18\\0$(le32 0)$(le32 $((stride * $2)))"
        printf "$(le32 2835)$(le32 2835)$(le32 0)$(le32 0)"
        head -c $((stride * $2)) /dev/urandom
    } >"$3"
}

# needed FORMAT QUALITY THREADS WIDTH HEIGHT: the least limit, in MiB, that the picture encodes in.
needed() {
    local picture=$work/noise.$4x$5.bmp low=1 high=8192 middle
    [[ -f $picture ]] || noise "$4" "$5" "$picture"
    while ((high - low > 2)); do
        middle=$(((low + high) / 2))
        if "$encode" "$1:$2:$3:$middle" "$picture" "$work/out" >/dev/null 2>&1; then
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
