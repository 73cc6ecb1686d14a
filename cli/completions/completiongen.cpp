// Writes the shell completions of pelliwick-convert from its table of options, at build time:
//   pelliwick_completiongen OUTPUT_FOLDER
// makes pelliwick-convert.bash, _pelliwick-convert and pelliwick-convert.fish there. Exits 1, with
// what is wrong, when the table holds a name or a text that the scripts could not carry as it is
// (so the build stops instead of installing a script that breaks), or a file cannot be written.
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/completions/completions.h"

namespace {

using namespace pelliwick::cli;

bool isPlainName(std::string_view name) {
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return !name.empty();
}

// The first name or text of the table that a script could not carry, or nothing.
std::string unfitText() {
    for (const Option& option : allOptions()) {
        const char letter[] = {option.shortName, '\0'};
        if (!isPlainName(option.longName) || (option.shortName != '\0' && !isPlainName(letter))) {
            return std::string(option.longName);
        }
        for (const std::string_view text : {option.summary, option.noun, option.argument}) {
            if (!isPlainText(text) || (text == option.summary && text.empty())) {
                return std::string(text);
            }
        }
        for (const OptionWord& word : option.words) {
            if (!isPlainName(word.word) || !isPlainText(word.summary) || word.summary.empty()) {
                return std::string(word.word);
            }
        }
    }
    return {};
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "pelliwick_completiongen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelliwick_completiongen OUTPUT_FOLDER\n");
        return 2;
    }
    if (const std::string unfit = unfitText(); !unfit.empty()) {
        std::fprintf(stderr,
                     "pelliwick_completiongen: the option table holds '%s', which the shell "
                     "scripts cannot carry as it is\n",
                     unfit.c_str());
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const bool written = writeFile(folder + "pelliwick-convert.bash", bashCompletion()) &&
                         writeFile(folder + "_pelliwick-convert", zshCompletion()) &&
                         writeFile(folder + "pelliwick-convert.fish", fishCompletion());
    return written ? 0 : 1;
}
