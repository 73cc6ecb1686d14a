/*
 * Builds the fish completion script: a few shell functions that tell where on the line the cursor
 * is, then one `complete` rule for each option and for the game folder. Unlike a script with a
 * single completion function, it leaves the choice to fish, which offers a rule's candidates when
 * the condition after -n holds. optionLine() picks that condition from the option's placement, and
 * fishCompletion() writes the functions that the conditions call. The function names must
 * therefore agree between the two.
 */
#include "cli/completions/completions.h"

namespace pelliwick::cli {

namespace {

constexpr const char* kCommand = "complete -c pelliwick-convert";

// fish shows descriptions starting with a capital letter.
std::string capitalised(std::string_view summary) {
    // Works on a copy and changes only a first letter from a to z, so "3 at once" stays as it is.
    std::string text(summary);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// The text goes between double quotes without escaping. That relies on completiongen.cpp, which
// stops the build unless isPlainText() accepts each text.
std::string described(std::string_view summary) {
    return " -d \"" + capitalised(summary) + "\"";
}

// The text in fish's single quotes, where only \ and ' are special.
std::string fishQuoted(std::string_view text) {
    // Each special character gets a backslash: it's becomes 'it\'s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// The parentheses are a fish command substitution. Callers quote it, so it runs at each completion
// and not once when the script is loaded.
const char* namesOf(ValueKind kind) {
    return kind == ValueKind::File ? "(__fish_complete_path)" : "(__fish_complete_directories)";
}

// The candidates for the option's value: its words with their descriptions, its numbers, or
// names of folders or files.
std::string valueCandidates(const Option& option) {
    switch (option.kind) {
        case ValueKind::Folder:
        case ValueKind::File:
            // -x says both that a value is required and that fish's own file names stay out; -a
            // lists what is offered instead.
            return " -x -a " + fishQuoted(namesOf(option.kind));
        case ValueKind::Number:
            return " -x -a " + fishQuoted(valueWords(option));
        case ValueKind::Text:
            // A value is needed, but none can be offered.
            return " -x";
        case ValueKind::Word: {
            std::string words;
            for (const OptionWord& word : option.words) {
                // fish separates a candidate from its description by a tab. The C++ literal writes
                // a backslash and a "t", fishQuoted() doubles the backslash, and fish undoes one
                // level when loading the rule and the other when expanding the list.
                words += (words.empty() ? "" : " ") + std::string(word.word) + "\\t\"" +
                         capitalised(word.summary) + "\"";
            }
            return " -x -a " + fishQuoted(words);
        }
        // No -x at all, so fish treats the option as a plain switch.
        case ValueKind::None:
            break;
    }
    return {};
}

// An option that must come first is offered only as the first word. One that may follow it is
// offered on ordinary lines and also after its values; the others vanish once the line starts with
// it.
std::string optionLine(const Option& option) {
    std::string line = kCommand;
    if (option.placement == Placement::First) {
        line += " -n __pelliwick_convert_first_word";
    } else if (option.withFirst) {
        line += " -n 'not __pelliwick_convert_files_only; or __pelliwick_convert_file_followers'";
    } else {
        line += " -n 'not __pelliwick_convert_files_only'";
    }
    if (option.shortName != '\0') {
        line += std::string(" -s ") + option.shortName;
    }
    line += " -l " + std::string(option.longName);
    // The first option's values come from a rule of their own in fishCompletion(), since a rule's
    // -a list describes a single value.
    if (option.placement != Placement::First) {
        line += valueCandidates(option);
    }
    return line + described(option.summary) + "\n";
}

}  // namespace

std::string fishCompletion() {
    std::string script =
        "# fish completion for pelliwick-convert, made from its table of options when it was "
        "built.\n\n";
    if (const Option* first = firstOption()) {
        const std::string name = longForm(*first);
        // `commandline -opc` gives the finished words, command included. With two values `last` is
        // 3: two words mean the first value is being typed, three the second, and four or more
        // that followers may come.
        const std::string last = std::to_string(valueCount(*first) + 1);
        script += "# " + name + " " + std::string(first->argument) +
                  " must come first, and only the options that go with it may follow.\n"
                  "function __pelliwick_convert_file_args\n"
                  "    set -l words (commandline -opc)\n"
                  "    test (count $words) -ge 2; and test \"$words[2]\" = " +
                  name + "; and test (count $words) -le " + last +
                  "\nend\n\n"
                  "function __pelliwick_convert_file_followers\n"
                  "    set -l words (commandline -opc)\n"
                  "    test (count $words) -gt " +
                  last + "; and test \"$words[2]\" = " + name +
                  "\nend\n\n"
                  "function __pelliwick_convert_files_only\n"
                  "    set -l words (commandline -opc)\n"
                  "    test (count $words) -ge 2; and test \"$words[2]\" = " +
                  name +
                  "\nend\n\n"
                  "function __pelliwick_convert_first_word\n"
                  "    test (count (commandline -opc)) -eq 1\n"
                  "end\n\n";
        // Turns off file names for the whole command; the -F in the next rule brings them back for
        // the first option's values.
        script += std::string(kCommand) + " -f\n";
        script +=
            std::string(kCommand) + " -n __pelliwick_convert_file_args " +
            (first->kind == ValueKind::File ? "-F" : "-x -a " + fishQuoted(namesOf(first->kind))) +
            "\n";
    } else {
        // Still defined when no option must come first, because the conditions of the other rules
        // call it; answering false keeps them all active.
        script += "function __pelliwick_convert_files_only\n    false\nend\n\n";
        script += std::string(kCommand) + " -f\n";
    }
    // The folder rule names no option, so it applies to operands, except on a line that starts
    // with the first option.
    script += std::string(kCommand) + " -n 'not __pelliwick_convert_files_only' -a " +
              fishQuoted(namesOf(kGameFolderOperand.kind)) + described(kGameFolderOperand.noun) +
              "\n\n";
    for (const Option& option : allOptions()) {
        script += optionLine(option);
    }
    return script;
}

}  // namespace pelliwick::cli
