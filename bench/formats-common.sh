# Shared by run-formats.sh and sweep-formats.sh (sourced): a scratch folder, and `measure`, which
# encodes $work/SCENE.bmp with our encoder (or cjpeg for the JPEG reference), decodes the result
# with the format's reference decoder, and prints one line of measurements. Needs $build.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in cjpeg djpeg dwebp avifdec djxl; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

extension() {
    case $1 in jpeg) echo jpg ;; *) echo "$1" ;; esac
}

# Decodes FILE into $work/decoded.{ppm,png}; prints the decoded file's path.
decode() {
    case $1 in
        *.jpg) djpeg -pnm -outfile "$work/decoded.ppm" "$1" && echo "$work/decoded.ppm" ;;
        *.png) echo "$1" ;;
        *.webp) dwebp -quiet "$1" -ppm -o "$work/decoded.ppm" && echo "$work/decoded.ppm" ;;
        *.avif) avifdec "$1" "$work/decoded.png" >/dev/null && echo "$work/decoded.png" ;;
        *.jxl) djxl "$1" "$work/decoded.ppm" >/dev/null 2>&1 && echo "$work/decoded.ppm" ;;
    esac
}

# measure SCENE FORMAT QUALITY [reference]: with "reference", JPEG is cjpeg's.
measure() {
    local scene=$1 format=$2 quality=$3 out cpu
    out=$work/$scene.$quality.$(extension "$format")
    if [[ $format == jpeg && ${4:-} == reference ]]; then
        cpu=$( { /usr/bin/time -f '%U %S' cjpeg -quality "$quality" -dct float -outfile "$out" \
            "$work/$scene.bmp"; } 2>&1 | awk '{ printf "%.0f", ($1 + $2) * 1000 }')
    else
        cpu=$( { /usr/bin/time -f '%U %S' "$build/bench/pelliwick-encode" "$format:$quality" \
            "$work/$scene.bmp" "$out" >/dev/null; } 2>&1 | awk '{ printf "%.0f", ($1 + $2) * 1000 }')
    fi
    local decoded
    decoded=$(decode "$out")
    read -r psnr ssim ba3 bamax < <("$build/bench/pelliwick-compare" "$work/$scene.png" "$decoded")
    printf '%-8s %-5s %4s %9s %7s %7s %7s %6s %6s\n' "$scene" "$format" "$quality" \
        "$(stat -c %s "$out")" "$cpu" "$psnr" "$ssim" "$ba3" "$bamax"
}
