/*
 * Builds the bash completion script as one string, from fixed shell text and from blocks generated
 * out of the option table. The fixed part defines the helpers and opens the main shell function;
 * the generated blocks become its body, and bashCompletion() closes and registers it. A block that
 * recognises the situation fills COMPREPLY and returns, so the order in which the blocks are
 * joined is their order of priority. All of them work on the `cur` and `prev` that the fixed part
 * sets.
 */
#include <vector>

#include "cli/completions/completions.h"

namespace pelliwick::cli {

namespace {

// Ends inside the still open body of _pelliwick_convert, so whatever is appended must be valid
// there and the closing brace has to come last. The custom raw string delimiter lets the shell
// text hold quotes and brackets unescaped.
constexpr const char* kHelpers =
    R"bash(# bash completion for pelliwick-convert, made from its table of options when it was built.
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

    # bash splits "--mode=de" into "--mode" "=" "de": complete the value after the "=".
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
)bash";

// compgen's flag for names of this kind.
const char* namesFlag(ValueKind kind) {
    // Any kind other than File falls back to folders, so callers should ask only for the kinds
    // that name files or folders.
    return kind == ValueKind::File ? "-f" : "-d";
}

// A pattern for a shell `case`, such as "-m | --mode", or the long name alone. The names go in
// unquoted, which works because completiongen.cpp lets only lower case letters, digits and "-"
// through.
std::string patternOf(const Option& option) {
    const std::string shortName = shortForm(option);
    return (shortName.empty() ? "" : shortName + " | ") + longForm(option);
}

// What is offered after each option: its value, or nothing after one that ends the command.
std::string valueCases() {
    std::string cases = "    case $prev in\n";
    std::vector<std::string> alone;
    for (const Option& option : allOptions()) {
        // Gathered for one shared branch at the end, which returns with COMPREPLY still empty, so
        // that nothing is offered.
        if (option.placement == Placement::Alone) {
            alone.push_back(patternOf(option));
            continue;
        }
        // An option without a value gets no branch, so the word after it falls through to the
        // blocks below. One that must come first is handled by firstOptionBlock().
        if (option.kind == ValueKind::None || option.placement == Placement::First) {
            continue;
        }
        cases += "        " + patternOf(option) + ")\n";
        if (option.kind == ValueKind::Folder || option.kind == ValueKind::File) {
            cases += "            _pelliwick_convert_names " + std::string(namesFlag(option.kind)) +
                     " \"$cur\"\n";
        } else if (option.kind == ValueKind::Text) {
            // A value of the user's own: nothing to offer, and no option in its place.
        } else {
            // compgen keeps the words that start with `cur`: from "1 2 10", a typed "1" leaves 1
            // and 10.
            cases += "            COMPREPLY=($(compgen -W " + singleQuoted(valueWords(option)) +
                     " -- \"$cur\"))\n";
        }
        // Returning from each branch keeps option names and folders from being offered where a
        // value belongs.
        cases += "            return 0\n            ;;\n";
    }
    if (!alone.empty()) {
        std::string pattern;
        for (const std::string& each : alone) {
            pattern += (pattern.empty() ? "" : " | ") + each;
        }
        cases += "        " + pattern + ")\n            return 0\n            ;;\n";
    }
    return cases + "    esac\n";
}

// Handles a line that starts with the option that must come first. Gives no text when the table
// has no such option.
std::string firstOptionBlock() {
    const Option* first = firstOption();
    if (first == nullptr) {
        return {};
    }
    // COMP_WORDS[0] is the command and [1] the option, so the values fill indexes 2 to count + 1:
    // with two values the last is 3.
    const std::string last = std::to_string(valueCount(*first) + 1);
    // After its values, only the options that go with it; none after one that takes a value.
    std::string followers;
    std::string valued;
    for (const Option& option : allOptions()) {
        if (option.withFirst) {
            followers += (followers.empty() ? "" : " ") + longForm(option);
            // Listed apart so that the shell can tell when `prev` is still waiting for its value.
            if (option.kind != ValueKind::None) {
                valued += (valued.empty() ? "" : "|") + longForm(option);
            }
        }
    }
    std::string after;
    if (!followers.empty()) {
        // With --quality as the one follower taking a value, the test becomes `! [[ $prev ==
        // @(--quality) ]]`. When none takes a value, "true" keeps the elif complete.
        after = "        elif " +
                (valued.empty() ? std::string("true") : "! [[ $prev == @(" + valued + ") ]]") +
                "; then\n            mapfile -t COMPREPLY < <(compgen -W \"" + followers +
                "\" -- \"$cur\")\n";
    }
    // The generated block returns in every case once the first word matches, so none of the later
    // blocks can offer anything on such a line.
    return "\n    # " + longForm(*first) + " " + std::string(first->argument) +
           " must come first; only " + followers +
           " may follow.\n"
           "    if [[ ${COMP_WORDS[1]} == " +
           longForm(*first) +
           " ]] && ((COMP_CWORD >= 2)); then\n"
           "        if ((COMP_CWORD <= " +
           last + ")); then\n            _pelliwick_convert_names " + namesFlag(first->kind) +
           " \"$cur\"\n" + after + "        fi\n        return 0\n    fi\n";
}

std::string optionWords() {
    std::string longNames;
    std::string shortNames;
    for (const Option& option : allOptions()) {
        // Left out of the general list and added below only for the first word, the one place
        // where the parser accepts it.
        if (option.placement != Placement::First) {
            longNames += (longNames.empty() ? "" : " ") + longForm(option);
        }
        if (option.shortName != '\0') {
            shortNames += (shortNames.empty() ? "" : " ") + shortForm(option);
        }
    }
    std::string text =
        "\n    if [[ $cur == -* ]]; then\n        local offered=" + singleQuoted(longNames) + "\n";
    if (const Option* first = firstOption()) {
        // The leading space separates the name from the list it is appended to.
        text += "        ((COMP_CWORD == 1)) && offered+=" + singleQuoted(" " + longForm(*first)) +
                "\n";
    }
    // Short names join only while the word does not start with "--": a typed "-" offers both
    // forms, "--" the long ones alone.
    return text + "        [[ $cur == --* ]] || offered+=" + singleQuoted(" " + shortNames) +
           "\n        COMPREPLY=($(compgen -W \"$offered\" -- \"$cur\"))\n        return 0\n"
           "    fi\n";
}

}  // namespace

std::string bashCompletion() {
    const std::string operand = namesFlag(kGameFolderOperand.kind);
    std::string script = kHelpers;
    script += firstOptionBlock();
    // The shell loop stops before COMP_CWORD, so a "--" still being typed does not count as
    // passed.
    script += "\n    # Past a \"--\" every word is the " + std::string(kGameFolderOperand.noun) +
              ".\n"
              "    local k\n"
              "    for ((k = 1; k < COMP_CWORD; ++k)); do\n"
              "        if [[ ${COMP_WORDS[k]} == -- ]]; then\n"
              "            _pelliwick_convert_names " +
              operand +
              " \"$cur\"\n"
              "            return 0\n"
              "        fi\n"
              "    done\n\n";
    // Must come before the option names: a word starting with "-" right after an option that wants
    // a value is that value, as in the parser.
    script += valueCases();
    script += optionWords();
    // The fallback when no earlier block has returned. Then the function is closed, and "&&"
    // registers it only if its definition succeeded.
    script +=
        "\n    # The " + std::string(kGameFolderOperand.noun) + ".\n    _pelliwick_convert_names " +
        operand +
        " \"$cur\"\n    return 0\n} &&\n    complete -F _pelliwick_convert pelliwick-convert\n";
    return script;
}

}  // namespace pelliwick::cli
