# bash completion for pelliwick-convert
#
# Works on its own as well as under the bash-completion package: it needs nothing but bash's
# own compgen and compopt. Folder and file names are taken one a line, so that names with
# spaces (such as "Unreal Tournament") stay whole.

# The name a partly typed word stands for: a leading quote dropped, backslash escapes undone,
# as compgen wants it. Nothing is evaluated.
_pelliwick_convert_dequote()
{
    local word=$1 result="" k
    case $word in
        \'* | \"*) word=${word:1} ;;
    esac
    for ((k = 0; k < ${#word}; ++k)); do
        if [[ ${word:k:1} == \\ ]] && ((k + 1 < ${#word})); then
            ((++k))
        fi
        result+=${word:k:1}
    done
    printf '%s' "$result"
}

# Offers the folders (-d) or files (-f) whose names start with the word being completed.
_pelliwick_convert_names()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$1" -- "$(_pelliwick_convert_dequote "$2")")
}

_pelliwick_convert()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    local modes="here dest move"
    local jobs="1 2 3 4 5 6 7 8"
    local options="--mode --dest --rename --no-rename --quiet --list-games --jobs --watch
        --help --version"

    # bash splits "--mode=de" into "--mode" "=" "de": complete the value after the "=".
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # --file IN OUT stands alone and must come first.
    if [[ ${COMP_WORDS[1]} == --file ]] && ((COMP_CWORD >= 2)); then
        if ((COMP_CWORD <= 3)); then
            _pelliwick_convert_names -f "$cur"
        fi
        return 0
    fi

    # Past a "--" every word is the game folder.
    local k
    for ((k = 1; k < COMP_CWORD; ++k)); do
        if [[ ${COMP_WORDS[k]} == -- ]]; then
            _pelliwick_convert_names -d "$cur"
            return 0
        fi
    done

    case $prev in
        -m | --mode)
            COMPREPLY=($(compgen -W "$modes" -- "$cur"))
            return 0
            ;;
        -d | --dest)
            _pelliwick_convert_names -d "$cur"
            return 0
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "$jobs" -- "$cur"))
            return 0
            ;;
        -h | --help | --version | --list-games)
            return 0
            ;;
    esac

    if [[ $cur == -* ]]; then
        local offered=$options
        ((COMP_CWORD == 1)) && offered+=" --file"
        [[ $cur == --* ]] || offered+=" -m -d -r -q -j -h"
        COMPREPLY=($(compgen -W "$offered" -- "$cur"))
        return 0
    fi

    # The game folder.
    _pelliwick_convert_names -d "$cur"
    return 0
} &&
    complete -F _pelliwick_convert pelliwick-convert
