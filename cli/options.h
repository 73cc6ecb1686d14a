// The options of pelliwick-convert, each once: its names, the value it takes and of what kind, its
// lines of help, its line in the shells' completion menus, and what it sets. The parser
// (commandline.h), --help (help.h) and the shell completions made at build time
// (completions/completiongen.cpp) all read this one table, so none of them knows of an option the
// others lack. Lookups never fail: an unknown name gives nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pelliwick::cli {

enum class ValueKind {
    None,    // a flag: it takes no value
    Folder,  // the name of a folder
    File,    // the name of a file
    Word,    // one of the option's words
    Number,  // a whole number within the option's range
    Text,    // any text the option reads itself (a name template): nothing to offer
};

// Where an option may stand on the command line.
enum class Placement {
    Anywhere,
    Alone,  // it is what the command does (show the help, list the games): the rest goes unused
    First,  // first, followed by its values and only the options that go with it (--file IN OUT)
};

// What an option sets. Options that set the same thing (--rename, --no-rename; --template,
// --no-template) exclude each other.
enum class Sets {
    Mode,
    Destination,
    Rename,
    Template,
    KeepOriginal,
    Format,
    Quality,
    TimeInPicture,
    Quiet,
    Jobs,
    DryRun,
    Watch,
    Help,
    Version,
    ListGames,
    File
};

// One of the words a Word option takes, and the number it stands for (a ConversionMode's index, an
// OutputFormat's).
struct OptionWord {
    std::string_view word;
    std::string_view summary;
    int value;
    // Another spelling taken for it (jpg for jpeg), neither offered nor listed.
    std::string_view alias = {};
};

class Option {
public:
    constexpr Option(char shortLetter, std::string_view longWord, Sets what)
        : shortName(shortLetter), longName(longWord), sets(what) {}

    // Takes a value (or, with an `argument` of several names, as many values) of `valueKind`;
    // `valueNoun` names it in messages and in the shells' menus.
    constexpr Option takes(std::string_view valueArgument, ValueKind valueKind,
                           std::string_view valueNoun) const {
        Option o = *this;
        o.argument = valueArgument;
        o.kind = valueKind;
        o.noun = valueNoun;
        return o;
    }
    constexpr Option oneOf(std::span<const OptionWord> valueWords) const {
        Option o = *this;
        o.words = valueWords;
        return o;
    }
    constexpr Option within(int low, int high) const {
        Option o = *this;
        o.lowest = low;
        o.highest = high;
        return o;
    }
    constexpr Option turningOff() const {
        Option o = *this;
        o.turnsOn = false;
        return o;
    }
    constexpr Option standing(Placement where) const {
        Option o = *this;
        o.placement = where;
        return o;
    }
    // It may follow an option standing first (--file IN OUT --quality 80).
    constexpr Option goingWithFirst() const {
        Option o = *this;
        o.withFirst = true;
        return o;
    }
    constexpr Option described(std::string_view helpLines, std::string_view menuLine) const {
        Option o = *this;
        o.help = helpLines;
        o.summary = menuLine;
        return o;
    }

    char shortName;             // '\0' when it has none
    std::string_view longName;  // without its "--"
    Sets sets;
    std::string_view argument;  // the value's name in --help ("DIR"); empty for a flag
    ValueKind kind = ValueKind::None;
    std::string_view noun;              // what the value is ("mode", "destination directory")
    std::span<const OptionWord> words;  // a Word option's words
    int lowest = 0;                     // a Number option's range
    int highest = 0;
    bool turnsOn = true;  // a flag's value: --no-rename turns renaming off
    Placement placement = Placement::Anywhere;
    bool withFirst = false;
    std::string_view help;     // for --help; each "\n" starts a continuation line
    std::string_view summary;  // one short line, lower case, for the shells' completion menus
};

// The game folder, the one operand; in the shells' menus as `noun`.
struct Operand {
    std::string_view name;
    ValueKind kind;
    std::string_view noun;
};
inline constexpr Operand kGameFolderOperand{"GAME_DIR", ValueKind::Folder, "game directory"};

// Every option, in the order --help shows them.
std::span<const Option> allOptions();
const Option* findLong(std::string_view name);
const Option* findShort(char letter);
// The option that sets `what` (the first, for those that can be turned off: the one turning it on).
const Option& optionFor(Sets what);

// How many values the option takes: the names in its argument ("IN OUT" is two).
int valueCount(const Option& option);
// "here, dest or move"; "1 to 64".
std::string describeValues(const Option& option);
// The word among a Word option's words, matched exactly, or the one it is an alias of.
const OptionWord* findWord(const Option& option, std::string_view word);
// The word of a Word option that stands for `value` (never its alias); empty when none does.
std::string_view wordFor(const Option& option, int value);

}  // namespace pelliwick::cli
