#!/usr/bin/env bash
# Checks the shell completions of pelliwick-convert.
#   completions_test.sh bash|zsh|fish COMPLETIONS_DIR
# bash and fish are asked for real completions in a scratch folder; zsh, whose completion system
# cannot be driven without a terminal, is checked for syntax. Exits 77 (skipped) when the shell
# is not installed.
set -uo pipefail

shell=$1
completions=$(cd "$2" && pwd)

if ! command -v "$shell" >/dev/null 2>&1; then
    echo "SKIPPED: $shell is not installed, so its completion for pelliwick-convert is not checked"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir "Unreal Tournament" UT2003 Pictures
touch Shot0001.bmp Shot0002.BMP notes.txt

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# bash: each case is the words typed so far, the last being the one completed, separated by "|"
# (bash itself splits "--mode=de" into "--mode" "=" "de"), then what must be offered, sorted and
# separated by ",".
bash_cases=(
    "-m|                  => dest,here,move"
    "--mode|d             => dest"
    "--mode|=|            => dest,here,move"
    "--mode|=|mo          => move"
    "-r|-q|-m|            => dest,here,move"
    "-d|                  => Pictures,UT2003,Unreal Tournament"
    "--dest|U             => UT2003,Unreal Tournament"
    "--dest|=|P           => Pictures"
    "|                    => Pictures,UT2003,Unreal Tournament"
    "-m|here|Unreal\\ T    => Unreal Tournament"
    "-m|here|'Unreal T    => Unreal Tournament"
    "-m|here|\"UT        => UT2003"
    "--|-                 => "
    "--wa                 => --watch"
    "--l                  => --list-games"
    "--j                  => --jobs"
    "-j|6                 => 6,60,61,62,63,64"
    "--jobs|=|6           => 6,60,61,62,63,64"
    "--fi                 => --file"
    "-q|--fi              => "
    "--file|              => Pictures,Shot0001.bmp,Shot0002.BMP,UT2003,Unreal Tournament,notes.txt"
    "--file|Shot0001.bmp|S => Shot0001.bmp,Shot0002.BMP"
    "--file|a.bmp|b.webp| => --no-time-in-picture,--quality,--time-in-picture"
    "--file|a.bmp|b.webp|--q => --quality"
    "--file|a.bmp|b.webp|--quality| => "
    "--file|a.bmp|b.webp|--quality|80|--t => --time-in-picture"
    "--version|           => "
    "--te                 => --template"
    "--template|          => "
    "--template|=|        => "
    "--template|{game}/%Y|U => UT2003,Unreal Tournament"
    "--no-t               => --no-template,--no-time-in-picture"
    "--k                  => --keep-original"
    "--no-k               => --no-keep-original"
    "--dr                 => --dry-run"
    "--file|a.bmp|b.webp|--k => "
    "--file|a.bmp|b.webp|--d => "
)

run_bash() {
    local case=$1
    local typed=${case%%=>*}
    local expected=${case#*=> }
    typed=${typed%"${typed##*[! ]}"}
    [[ $expected == "$case" ]] && expected=""
    local words=()
    IFS='|' read -ra words <<<"pelliwick-convert|$typed"
    [[ $typed == *"|" || -z $typed ]] && words+=("")
    local offered
    offered=$(bash --norc --noprofile -c '
        source "$1/pelliwick-convert.bash" || exit 3
        complete -p pelliwick-convert >/dev/null || exit 4
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        _pelliwick_convert
        printf "%s\n" "${COMPREPLY[@]}"' complete "$completions" "${words[@]}" | LC_ALL=C sort | paste -sd,)
    local status=${PIPESTATUS[0]}
    if ((status != 0)); then
        fail "bash: sourcing the completion failed (status $status)"
    elif [[ $offered != "$expected" ]]; then
        fail "bash: pelliwick-convert ${words[*]:1}_ offered '$offered', expected '$expected'"
    fi
}

# fish: the command line typed (a trailing space completes a new word), a "|", then what must be
# offered (the candidates without their descriptions), sorted and separated by ",".
fish_cases=(
    "pelliwick-convert -m |dest,here,move"
    "pelliwick-convert --mode=d|--mode=dest"
    "pelliwick-convert -d |Pictures/,UT2003/,Unreal Tournament/"
    "pelliwick-convert |Pictures/,UT2003/,Unreal Tournament/"
    "pelliwick-convert -q Unreal|Unreal Tournament/"
    "pelliwick-convert -j 6|6,60,61,62,63,64"
    "pelliwick-convert --w|--watch"
    "pelliwick-convert --file |Pictures/,Shot0001.bmp,Shot0002.BMP,UT2003/,Unreal Tournament/,notes.txt"
    "pelliwick-convert --file Shot0001.bmp S|Shot0001.bmp,Shot0002.BMP"
    "pelliwick-convert --file a.bmp b.jpg |"
    "pelliwick-convert --file a.bmp b.jpg --|--no-time-in-picture,--quality,--time-in-picture"
    "pelliwick-convert --file a.bmp b.jpg --quality 8|8,80,81,82,83,84,85,86,87,88,89"
    "pelliwick-convert -q --q|--quality,--quiet"
    "pelliwick-convert -q --fi|"
    "pelliwick-convert --template |"
    "pelliwick-convert --template=|"
    "pelliwick-convert --template {game}/%Y U|UT2003/,Unreal Tournament/"
    "pelliwick-convert --no-t|--no-template,--no-time-in-picture"
    "pelliwick-convert --dr|--dry-run"
    "pelliwick-convert --no-k|--no-keep-original"
    "pelliwick-convert --file a.bmp b.jpg --k|"
)

run_fish() {
    local typed=${1%|*}
    local expected=${1##*|}
    local offered
    offered=$(fish --no-config -c 'source $argv[1]; or exit 3; complete -C $argv[2]' \
        "$completions/pelliwick-convert.fish" "$typed" | cut -f1 | LC_ALL=C sort | paste -sd,)
    local status=${PIPESTATUS[0]}
    if ((status != 0)); then
        fail "fish: the completion failed (status $status)"
    elif [[ $offered != "$expected" ]]; then
        fail "fish: '$typed' offered '$offered', expected '$expected'"
    fi
}

case $shell in
bash)
    bash -n "$completions/pelliwick-convert.bash" || fail "bash: syntax"
    for c in "${bash_cases[@]}"; do run_bash "$c"; done
    ;;
zsh)
    zsh -n "$completions/_pelliwick-convert" || fail "zsh: syntax"
    head -1 "$completions/_pelliwick-convert" | grep -qx '#compdef pelliwick-convert' ||
        fail "zsh: the file does not start with '#compdef pelliwick-convert', so compinit skips it"
    ;;
fish)
    fish --no-execute "$completions/pelliwick-convert.fish" || fail "fish: syntax"
    for c in "${fish_cases[@]}"; do run_fish "$c"; done
    ;;
*)
    echo "usage: $0 bash|zsh|fish COMPLETIONS_DIR" >&2
    exit 2
    ;;
esac

if ((failures > 0)); then
    echo "$failures completion check(s) failed"
    exit 1
fi
echo "the $shell completion of pelliwick-convert offers what it should"
