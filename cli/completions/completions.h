// The shell completions of pelliwick-convert for bash, zsh and fish, made from its table of
// options (cli/options.h) at build time, so that they offer exactly the options the program takes:
// each option's names, then for its value what its kind calls for (its words, with their
// descriptions where the shell shows them; its numbers; folders; files; nothing for a text of the
// user's own, such as a name template). The game folder is
// completed as a folder; --file, which must come first, takes files and nothing else.
// Each script works on its own, with nothing but the shell's own completion system.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"

namespace pelliwick::cli {

std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

// Shared by the three.

// The option that must come first (--file), or nothing.
const Option* firstOption();
// "--mode"; "-m", or nothing when it has no short name.
std::string longForm(const Option& option);
std::string shortForm(const Option& option);
// A Word option's words, or a Number option's numbers, separated by spaces.
std::string valueWords(const Option& option);
// The text in single quotes, for sh, bash and zsh.
std::string singleQuoted(std::string_view text);
// Whether the text may stand in a menu line of every shell without quoting beyond singleQuoted
// (letters, digits, spaces and ' , . ( ) - / and an apostrophe).
bool isPlainText(std::string_view text);

}  // namespace pelliwick::cli
