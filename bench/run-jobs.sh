#!/usr/bin/env bash
# How a run's speed and memory grow with its workers: one pelliwick-convert run in mode "dest"
# over JOBS_FILES (default 40) 1920x1080 game frames, for each format of JOBS_FORMATS (default
# "jpeg webp jxl") at -j 1, 2, 4, 8 and on up to twice the processors this shell may use, beside
# the format's reference encoder under `xargs -P` on as many processors. Each line gives the
# median wall time of JOBS_RUNS (default 3) runs and the peak memory of one. The default number of
# workers is chosen from these: one a processor, for as long as another worker still pays.
#   bench/run-jobs.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: bench/run-jobs.sh BUILD_DIR}" && pwd)
files=${JOBS_FILES:-40}
runs=${JOBS_RUNS:-3}
formats=${JOBS_FORMATS:-jpeg webp jxl}
program=$build/bin/pelliwick-convert
makebmp=$build/bench/pelliwick-makebmp
cores=$(nproc)
for tool in "$program" "$makebmp"; do
    [[ -x $tool ]] || { echo "run-jobs: $tool is missing; build $build first" >&2; exit 2; }
done
for tool in hyperfine /usr/bin/time cjpeg cwebp cjxl; do
    command -v "$tool" >/dev/null || { echo "run-jobs: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pristine"
"$makebmp" "$work/pristine/shot0001.bmp"
for i in $(seq -f '%04g' 2 "$files"); do
    cp "$work/pristine/shot0001.bmp" "$work/pristine/shot$i.bmp"
done
prepare="rm -rf '$work/game' '$work/dest' && mkdir -p '$work/game/system' '$work/dest' &&
    cp -l '$work/pristine'/shot*.bmp '$work/game/system/'"

reference() {
    local out="$work/dest/{}"
    case $1 in
        jpeg) echo "cjpeg -quality 90 -dct float -outfile $out.jpg {}" ;;
        webp) echo "cwebp -quiet -q 91 -m 4 {} -o $out.webp" ;;
        jxl) echo "cjxl --quiet -q 91 -e 6 --num_threads=0 {} $out.jxl" ;;
        *) echo "run-jobs: no reference encoder for $1" >&2; exit 2 ;;
    esac
}
median() { hyperfine --style none --runs "$runs" --prepare "$prepare" --export-csv "$work/t.csv" \
    "$1" >/dev/null && awk -F, 'NR == 2 { print $4 }' "$work/t.csv"; }
peak() { bash -c "$prepare" && /usr/bin/time -f %M -o "$work/peak" bash -c "$1" && \
    awk '{ printf "%.0f", $1 / 1024 }' "$work/peak"; }

counts=(1 2 4 8)
for n in $((cores * 3 / 4)) "$cores" $((cores * 3 / 2)) $((cores * 2)); do
    ((n > counts[${#counts[@]} - 1])) && counts+=("$n")
done
echo "== $files frames of 1920x1080, $cores processors usable"
for format in $formats; do
    # cwebp and cjxl read no bitmap: the reference encoders get the frame as PNG.
    source_ext=bmp
    if [[ $format != jpeg ]]; then
        source_ext=png
        if [[ ! -f $work/frame.png ]]; then
            mkdir -p "$work/frame/system"
            cp "$work/pristine/shot0001.bmp" "$work/frame/system/"
            "$program" -q --format png -m here "$work/frame"
            mv "$work/frame/system/shot0001.png" "$work/frame.png"
        fi
    fi
    for n in "${counts[@]}"; do
        run="'$program' -q -j $n --format $format -m dest -d '$work/dest' '$work/game'"
        printf '%-5s -j %-3s %7.3f s  %6s MB\n' "$format" "$n" "$(median "$run")" "$(peak "$run")"
    done
    if [[ $source_ext == png ]]; then
        mkdir -p "$work/refsrc"
        for i in $(seq -f '%04g' 1 "$files"); do cp "$work/frame.png" "$work/refsrc/shot$i.png"; done
        listing="cd '$work/refsrc' && ls shot*.png"
    else
        listing="cd '$work/pristine' && ls shot*.bmp"
    fi
    ref="$listing | xargs -P $cores -I{} $(reference "$format")"
    printf '%-5s reference, xargs -P%-3s %7.3f s\n' "$format" "$cores" "$(median "$ref")"
done
