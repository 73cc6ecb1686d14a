#!/usr/bin/env bash
# A veteran's folders: what a run and a watch cost beside the files a folder already holds.
#  1. 300 small bitmaps converted into a destination that already holds 0, 5,000 and 50,000 files
#     (target: 50,000 at most 1.5 times 0);
#  2. the watch's latency, from a writer renaming a 1920x1080 bitmap into the game's System folder
#     to its JPEG committed beside it, with 0 and 50,000 files already in System (target: 50,000
#     at most twice 0, and a median of at most 30 ms).
# Usage: bench/run-folders.sh BUILD-DIR [RUNS] [SHOTS]   (defaults 15 and 20)
# The folders are made under BENCH_DIR (default TMPDIR, else /tmp): on tmpfs (/dev/shm) no flush
# costs anything, and what is left is the program's own work.
set -euo pipefail

build=$(cd "${1:?usage: bench/run-folders.sh BUILD-DIR [RUNS] [SHOTS]}" && pwd)
runs=${2:-15}
shots=${3:-20}
convert=$build/bin/pelliwick-convert
makebmp=$build/bench/pelliwick-makebmp
for tool in "$convert" "$makebmp"; do
    [[ -x $tool ]] || { echo "bench: $tool is missing; build $build first" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/pelliwick-bench-XXXXXX")
watch_pid=
cleanup() {
    [[ -n $watch_pid ]] && kill "$watch_pid" 2>/dev/null && wait "$watch_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fill() {  # fill FOLDER COUNT: old files, as twenty years of screenshots leave them
    mkdir -p "$1"
    (cd "$1" && seq -f "Old%06g.jpg" 1 "$2" | xargs -r touch)
}

# 300 small bitmaps, made once.
mkdir -p "$work/pristine"
"$makebmp" "$work/small.bmp" 64 48
for ((i = 1; i <= 300; i++)); do
    cp "$work/small.bmp" "$work/pristine/$(printf 'Shot%04d.bmp' "$i")"
done

echo "== 300 small bitmaps into a destination already holding N files (median of $runs runs)"
cat >"$work/reset.sh" <<'RESET'
#!/usr/bin/env bash
# Lays the game folder out again and takes the last run's results out of the destination.
set -e
rm -rf "$1/game"
mkdir -p "$1/game/System"
cp "$1/pristine"/* "$1/game/System/"
find "$2" -name 'Shot*' -delete
RESET
chmod +x "$work/reset.sh"
declare -A run_ms
for n in 0 5000 50000; do
    fill "$work/dest$n" "$n"
    if command -v hyperfine >/dev/null; then
        hyperfine -N --runs "$runs" --export-json "$work/run$n.json" \
            --prepare "$work/reset.sh $work $work/dest$n" \
            "$convert -q -m dest -d $work/dest$n $work/game" >/dev/null
        run_ms[$n]=$(grep -o '"median": *[0-9.e+-]*' "$work/run$n.json" | awk '{ print $2 * 1000000 }')
    else
        times=()
        for ((r = 0; r < runs; r++)); do
            "$work/reset.sh" "$work" "$work/dest$n"
            start=$(now_ns)
            "$convert" -q -m dest -d "$work/dest$n" "$work/game"
            times+=($((($(now_ns) - start) / 1000)))
        done
        run_ms[$n]=$(printf '%s\n' "${times[@]}" | median)
    fi
done
printf '%-8s %10s %10s %10s\n' "holding" 0 5000 50000
printf '%-8s %8.1f ms %7.1f ms %7.1f ms\n' "run" \
    "$(awk -v u="${run_ms[0]}" 'BEGIN { print u / 1000 }')" \
    "$(awk -v u="${run_ms[5000]}" 'BEGIN { print u / 1000 }')" \
    "$(awk -v u="${run_ms[50000]}" 'BEGIN { print u / 1000 }')"
ratio=$(awk -v a="${run_ms[50000]}" -v b="${run_ms[0]}" 'BEGIN { printf "%.2f", a / b }')
echo "50,000 against 0: ${ratio}x (target <= 1.5): $(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? "met" : "NOT met" }')"

echo "== watch latency, rename in to JPEG committed beside it, System already holding N files ($shots shots)"
"$makebmp" "$work/scene.bmp"
declare -A watch_us
for n in 0 50000; do
    rm -rf "$work/wgame"
    fill "$work/wgame/System" "$n"
    rm -f "$work/lines"
    mkfifo "$work/lines"
    "$convert" --watch -m here "$work/wgame" >"$work/lines" 2>"$work/err" &
    watch_pid=$!
    exec 3<"$work/lines"
    latencies=()
    for ((i = 1; i <= shots; i++)); do
        cp "$work/scene.bmp" "$work/wgame/System/.incoming"
        start=$(now_ns)
        mv "$work/wgame/System/.incoming" "$work/wgame/System/$(printf 'Shot%04d.bmp' "$i")"
        read -r line <&3
        latencies+=($((($(now_ns) - start) / 1000)))
        [[ $line == converted* ]] || { echo "bench: unexpected line: $line" >&2; exit 1; }
    done
    exec 3<&-
    kill "$watch_pid"
    wait "$watch_pid" || true
    watch_pid=
    watch_us[$n]=$(printf '%s\n' "${latencies[@]}" | median)
done
printf '%-8s %10s %10s\n' "holding" 0 50000
printf '%-8s %7.1f ms %7.1f ms\n' "watch" \
    "$(awk -v u="${watch_us[0]}" 'BEGIN { print u / 1000 }')" \
    "$(awk -v u="${watch_us[50000]}" 'BEGIN { print u / 1000 }')"
awk -v a="${watch_us[50000]}" -v b="${watch_us[0]}" 'BEGIN {
    r = a / b
    printf "50,000 against 0: %.2fx (target <= 2) and median %.1f ms (target <= 30): %s\n", r, a / 1000,
        (r <= 2 && a <= 30000) ? "met" : "NOT met"
}'
