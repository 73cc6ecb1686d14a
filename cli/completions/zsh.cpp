#include "cli/completions/completions.h"

namespace pelliwick::cli {

namespace {

// The name of the array that holds a Word option's words with their descriptions.
std::string wordsArray(const Option& option) {
    std::string name(option.longName);
    for (char& c : name) {
        // A shell variable's name cannot hold a hyphen.
        c = c == '-' ? '_' : c;
    }
    return name + "_words";
}

std::string wordArrays() {
    std::string text;
    for (const Option& option : allOptions()) {
        if (option.words.empty()) {
            continue;
        }
        text += "local -a " + wordsArray(option) + "\n" + wordsArray(option) + "=(\n";
        for (const OptionWord& word : option.words) {
            // The first colon parts the word from its description, as in 'png:PNG, lossless', so a
            // word must not hold one itself.
            text += "    " +
                    singleQuoted(std::string(word.word) + ":" + std::string(word.summary)) + "\n";
        }
        text += ")\n\n";
    }
    return text;
}

// The options this one excludes: those that set the same thing; everything for one that is the
// whole command.
std::string exclusions(const Option& option) {
    // The dash excludes the other options and the star the operands.
    if (option.placement != Placement::Anywhere) {
        return "(- *)";
    }
    std::string names;
    for (const Option& other : allOptions()) {
        // The option matches itself too, so it is not offered again once given: --rename gets "(-r
        // --rename --no-rename)".
        if (other.sets == option.sets) {
            const std::string shortName = shortForm(other);
            names += (names.empty() ? "" : " ") + (shortName.empty() ? "" : shortName + " ") +
                     longForm(other);
        }
    }
    return "(" + names + ")";
}

// What _arguments completes for the option's values: ":message:action" for each.
std::string valueDescriptions(const Option& option) {
    const auto action = [&option](ValueKind kind) -> std::string {
        switch (kind) {
            case ValueKind::Folder:
                return "_directories";
            case ValueKind::File:
                return "_files";
            case ValueKind::Word:
                return "(($" + wordsArray(option) + "))";
            case ValueKind::Number:
                return "(" + valueWords(option) + ")";
            case ValueKind::Text:
                // The message alone: nothing to offer.
                return " ";
            case ValueKind::None:
                break;
        }
        return {};
    };
    if (option.kind == ValueKind::None) {
        return {};
    }
    if (valueCount(option) == 1) {
        return ":" + std::string(option.noun) + ":" + action(option.kind);
    }
    std::string described;
    std::string_view names = option.argument;
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        described += ":" + std::string(names.substr(0, space)) + ":" + action(option.kind);
        names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    }
    return described;
}

std::string optionDescription(const Option& option) {
    const bool takesValue = option.kind != ValueKind::None;
    // A single value may follow in the same word or the next: "-m+" and "--mode=".
    const bool glued = takesValue && valueCount(option) == 1;
    const std::string longName = longForm(option) + (glued ? "=" : "");
    const std::string described =
        "[" + std::string(option.summary) + "]" + valueDescriptions(option);
    if (option.shortName == '\0') {
        return singleQuoted(exclusions(option) + longName + described);
    }
    // Brace expansion makes one description of each name, the quoted parts around it shared.
    return singleQuoted(exclusions(option)) + "{" + shortForm(option) + (glued ? "+" : "") + "," +
           longName + "}" + singleQuoted(described);
}

}  // namespace

std::string zshCompletion() {
    std::string script =
        "#compdef pelliwick-convert\n"
        "# zsh completion for pelliwick-convert, made from its table of options when it was "
        "built.\n\n";
    script += wordArrays();
    if (const Option* first = firstOption()) {
        const int values = valueCount(*first);
        // After its values, the options that go with it, as if they stood alone on the line.
        std::string followers;
        for (const Option& option : allOptions()) {
            if (option.withFirst) {
                followers += " \\\n            " + optionDescription(option);
            }
        }
        script += "# " + longForm(*first) + " " + std::string(first->argument) +
                  " must come first, and only the options that go with it may follow.\n"
                  "if (( CURRENT > 2 )) && [[ $words[2] == " +
                  longForm(*first) +
                  " ]]; then\n    if (( CURRENT <= " + std::to_string(values + 2) +
                  " )); then\n        " +
                  (first->kind == ValueKind::Folder ? "_directories" : "_files") + "\n";
        if (!followers.empty()) {
            script += "    else\n        words=(\"$words[1]\" \"${(@)words[" +
                      std::to_string(values + 3) +
                      ",-1]}\")\n        (( CURRENT -= " + std::to_string(values + 1) +
                      " ))\n        _arguments -s -S" + followers + "\n";
        }
        script += "    fi\n    return\nfi\n\n";
    }
    script += "_arguments -s -S";
    for (const Option& option : allOptions()) {
        script += " \\\n    " + optionDescription(option);
    }
    script +=
        " \\\n    " +
        singleQuoted("1::" + std::string(kGameFolderOperand.noun) + ":" +
                     (kGameFolderOperand.kind == ValueKind::Folder ? "_directories" : "_files")) +
        "\n";
    return script;
}

}  // namespace pelliwick::cli
