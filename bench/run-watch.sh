#!/usr/bin/env bash
# Watch mode: the time from a writer closing a 1920x1080 bitmap in the game's System folder to
# `pelliwick-convert --watch` reporting its JPEG committed (target: median <= 100 ms), and the CPU
# the watch uses while nothing happens (target: 0 ticks).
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
mkdir -p "$work/game/System" "$work/out"
"$makebmp" "$work/scene.bmp"
mkfifo "$work/lines"

"$convert" --watch -m dest -d "$work/out" "$work/game" >"$work/lines" 2>"$work/err" &
watch_pid=$!
exec 3<"$work/lines"

now_ns() { date +%s%N; }
latencies=()
for ((i = 1; i <= shots; i++)); do
    name=$(printf 'Shot%04d.bmp' "$i")
    # Written whole under another name, then closed and renamed in, as a game's writer would end.
    cp "$work/scene.bmp" "$work/game/System/.incoming"
    start=$(now_ns)
    mv "$work/game/System/.incoming" "$work/game/System/$name"
    read -r line <&3
    end=$(now_ns)
    [[ $line == converted* ]] || { echo "bench: unexpected line: $line" >&2; exit 1; }
    latencies+=($(((end - start) / 1000)))
done
median=$(printf '%s\n' "${latencies[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
printf 'watch latency, close to JPEG committed: median %d.%03d ms over %d shots (target <= 100 ms)\n' \
    $((median / 1000)) $((median % 1000)) "$shots"

ticks() { awk '{ print $14 + $15 }' "/proc/$watch_pid/stat"; }
before=$(ticks)
sleep "$idle"
after=$(ticks)
echo "watch idle CPU over ${idle} s: $((after - before)) ticks of $(getconf CLK_TCK)/s (target 0)"
