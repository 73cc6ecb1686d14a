#!/usr/bin/env bash
# Watch mode: the time from a writer closing a 1920x1080 bitmap in the game's System folder to
# `pelliwick-convert --watch` reporting its JPEG committed (target: median <= 100 ms), and the CPU
# the watch uses while nothing happens (target: 0 ticks). With WATCH_FORMATS (default "jpeg jxl")
# naming other formats, the same latency for each, beside its reference encoder on every
# processor, at the same effort and quality, from the frame as PNG (target: no slower).
# Usage: bench/run-watch.sh BUILD-DIR [SHOTS] [IDLE-SECONDS]   (defaults 20 and 60)
set -euo pipefail

build=$(cd "${1:?usage: bench/run-watch.sh BUILD-DIR [SHOTS] [IDLE-SECONDS]}" && pwd)
shots=${2:-20}
idle=${3:-60}
convert=$build/bin/pelliwick-convert
makebmp=$build/bench/pelliwick-makebmp
for tool in "$convert" "$makebmp"; do
    [[ -x $tool ]] || { echo "bench: $tool is missing; build $build first" >&2; exit 1; }
done

work=$(mktemp -d)
watch_pid=
cleanup() {
    [[ -n $watch_pid ]] && kill "$watch_pid" 2>/dev/null && wait "$watch_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
"$makebmp" "$work/scene.bmp"

now_ns() { date +%s%N; }
median_of() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Starts a watch in FORMAT over a fresh game folder; sets watch_pid, reads its lines on fd 3.
start_watch() {
    [[ -n $watch_pid ]] && kill "$watch_pid" && wait "$watch_pid" 2>/dev/null
    rm -rf "$work/game" "$work/out" "$work/lines"
    mkdir -p "$work/game/System" "$work/out"
    mkfifo "$work/lines"
    "$convert" --watch --format "$1" -m dest -d "$work/out" "$work/game" >"$work/lines" \
        2>"$work/err" &
    watch_pid=$!
    exec 3<"$work/lines"
}
# The median latency in microseconds of SHOTS screenshots through the watch started last.
latency() {
    local latencies=() i name start end line
    for ((i = 1; i <= shots; i++)); do
        name=$(printf 'Shot%04d.bmp' "$i")
        # Written whole under another name, then closed and renamed in, as a game's writer would.
        cp "$work/scene.bmp" "$work/game/System/.incoming"
        start=$(now_ns)
        mv "$work/game/System/.incoming" "$work/game/System/$name"
        read -r line <&3
        end=$(now_ns)
        [[ $line == converted* ]] || { echo "bench: unexpected line: $line" >&2; exit 1; }
        latencies+=($(((end - start) / 1000)))
    done
    median_of "${latencies[@]}"
}
ms() { printf '%d.%03d ms' $(($1 / 1000)) $(($1 % 1000)); }

for format in ${WATCH_FORMATS:-jpeg jxl}; do
    [[ $format == jpeg ]] && continue
    start_watch "$format"
    ours=$(latency)
    case $format in
        webp) reference=(cwebp -quiet -q 91 -m 4 -mt "$work/scene.png" -o "$work/ref.webp") ;;
        avif) reference=(avifenc -q 82 -s 8 -j all "$work/scene.png" "$work/ref.avif") ;;
        jxl) reference=(cjxl --quiet -q 91 -e 6 --num_threads=-1 "$work/scene.png" "$work/ref.jxl") ;;
        *) echo "bench: no reference encoder for $format" >&2; exit 1 ;;
    esac
    [[ -f $work/scene.png ]] || cp "$work/out/Shot0001.png" "$work/scene.png" 2>/dev/null ||
        "$build/bench/pelliwick-encode" png "$work/scene.bmp" "$work/scene.png" >/dev/null
    theirs=()
    for ((i = 0; i < shots; i++)); do
        start=$(now_ns)
        "${reference[@]}" >/dev/null 2>&1
        theirs+=($((($(now_ns) - start) / 1000)))
    done
    theirs=$(median_of "${theirs[@]}")
    printf 'watch latency, close to %s committed: median %s; %s on every processor %s: %s\n' \
        "$format" "$(ms "$ours")" "${reference[0]}" "$(ms "$theirs")" \
        "$( ((ours <= theirs)) && echo met || echo "NOT met")"
done

start_watch jpeg
median=$(latency)
printf 'watch latency, close to JPEG committed: median %s over %d shots (target <= 100 ms)\n' \
    "$(ms "$median")" "$shots"

ticks() { awk '{ print $14 + $15 }' "/proc/$watch_pid/stat"; }
before=$(ticks)
sleep "$idle"
after=$(ticks)
echo "watch idle CPU over ${idle} s: $((after - before)) ticks of $(getconf CLK_TCK)/s (target 0)"
