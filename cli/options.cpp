/*
 * Holds the constant table of command-line options and the lookups over it. Each lookup is a
 * linear scan that returns the first match, so the order of the table decides what optionFor gives
 * and the order in which --help lists the entries. The results point into constant arrays that
 * live as long as the program, so callers may keep them and never free them. describeValues and
 * valueCount derive their answers from an option's own fields, which keeps messages in step with
 * the table.
 */
#include "cli/options.h"

#include "choices/choices.h"
#include "convert/conversionrun.h"

namespace pelliwick::cli {

namespace {

// Each word carries the index of its mode explicitly, so the lines may be reordered without
// changing what a word means; the order only shows in describeValues, which lists the words as
// they stand here.
constexpr OptionWord kModeWords[] = {
    {"here", "a JPEG beside each screenshot", indexOf(ConversionMode::Here)},
    {"dest", "a JPEG in the destination directory", indexOf(ConversionMode::ToDestination)},
    {"move", "move each screenshot unchanged into the destination directory",
     indexOf(ConversionMode::Move)},
};

// In the order of OutputFormat, each word its formatWord.
constexpr OptionWord kFormatWords[] = {
    {"jpeg", "JPEG, quality 90 by default", static_cast<int>(OutputFormat::Jpeg), "jpg"},
    {"png", "PNG, lossless", static_cast<int>(OutputFormat::Png)},
    {"webp", "WebP, quality 91 by default", static_cast<int>(OutputFormat::Webp)},
    {"avif", "AVIF, quality 82 by default", static_cast<int>(OutputFormat::Avif)},
    {"jxl", "JPEG XL, quality 91 by default", static_cast<int>(OutputFormat::Jxl)},
};

// Each call in a chain returns a changed copy, so the whole table is built as a constant. What a
// chain leaves out keeps its default: without takes() the option is a flag, without turningOff()
// it turns its setting on, without standing() it may stand anywhere, and without goingWithFirst()
// it may not follow --file. Where two options share a Sets, the one turning it on has to come
// first, because optionFor returns the first match. Help lines are broken by hand, and helpEntry
// indents the continuations.
constexpr Option kOptions[] = {
    Option('m', "mode", Sets::Mode)
        .takes("MODE", ValueKind::Word, "mode")
        .oneOf(kModeWords)
        .described("here: JPEG beside the bitmap; dest: JPEG into the destination\n"
                   "directory; move: move the bitmap there unchanged",
                   "what to do with each screenshot"),
    Option('d', "dest", Sets::Destination)
        .takes("DIR", ValueKind::Folder, "destination directory")
        .described("the destination directory (needed for dest and move; mode here\n"
                   "does not use it)",
                   "the destination directory"),
    Option('r', "rename", Sets::Rename)
        .described("name each result after the bitmap's time (07-04-2003_153022.jpg)",
                   "name each result after the screenshot's time"),
    Option('\0', "no-rename", Sets::Rename)
        .turningOff()
        .described("keep each bitmap's own name", "keep each screenshot's own name"),
    Option('\0', "template", Sets::Template)
        .takes("TEMPLATE", ValueKind::Text, "name template")
        .described("where each result goes under the destination and its name\n"
                   "without extension: / separates folders, %Y %m %d %H %M %S\n"
                   "are the screenshot's time, {game} the game's name, {name}\n"
                   "the screenshot's own name, %% a percent sign; a taken name\n"
                   "gets _1, _2... (e.g. {game}/%Y/%m/%Y-%m-%d_%H%M%S); it names\n"
                   "each result instead of -r; mode here does not use it",
                   "name each result and its folders after a template"),
    Option('\0', "no-template", Sets::Template)
        .turningOff()
        .described("put each result in the destination itself (the default)",
                   "put each result in the destination itself"),
    Option('\0', "keep-original", Sets::KeepOriginal)
        .described("in mode dest, move each screenshot beside its result (same\n"
                   "name, its own extension) instead of deleting it",
                   "keep each screenshot beside its result"),
    Option('\0', "no-keep-original", Sets::KeepOriginal)
        .turningOff()
        .described("delete each screenshot once its result is in place (the\n"
                   "default)",
                   "delete each screenshot once its result is in place"),
    Option('\0', "format", Sets::Format)
        .takes("FORMAT", ValueKind::Word, "format")
        .oneOf(kFormatWords)
        .described("the format of converted results: jpeg or jpg (the\n"
                   "default), png (lossless), webp, avif or jxl (JPEG XL); a\n"
                   "move keeps the screenshot as it is",
                   "the format of converted results"),
    Option('\0', "quality", Sets::Quality)
        .takes("Q", ValueKind::Number, "quality")
        .within(1, 100)
        .goingWithFirst()
        .described("the quality of a lossy format, 1 to 100 (higher: better and\n"
                   "larger); by default jpeg 90, webp 91, avif 82, jxl 91; png\n"
                   "takes none",
                   "the quality of a lossy format"),
    Option('\0', "time-in-picture", Sets::TimeInPicture)
        .goingWithFirst()
        .described("write each screenshot's time inside its result too (EXIF, or\n"
                   "PNG's tIME); every result keeps it as its file time anyway",
                   "write the screenshot's time inside each result"),
    Option('\0', "no-time-in-picture", Sets::TimeInPicture)
        .turningOff()
        .goingWithFirst()
        .described("write no time inside the results (the default)",
                   "write no time inside the results"),
    Option('q', "quiet", Sets::Quiet)
        .described("no progress, notes or summary; failures are still reported",
                   "print only failures"),
    Option('j', "jobs", Sets::Jobs)
        .takes("N", ValueKind::Number, "number of jobs")
        .within(1, static_cast<int>(kMaxJobs))
        .described("convert N bitmaps at once, 1 to 64 (default: one per processor\n"
                   "it may use, at most 16); results are still named and committed\n"
                   "in list order",
                   "how many screenshots to convert at once"),
    Option('\0', "dry-run", Sets::DryRun)
        .described("say what would become of each screenshot, one line each on\n"
                   "standard output (SOURCE -> TARGET, or SOURCE: kept: REASON),\n"
                   "and change nothing; exit 0; not with --watch",
                   "say what would be done, and change nothing"),
    Option('\0', "watch", Sets::Watch)
        .described("go on: convert each new screenshot as soon as the game has\n"
                   "written it, one line per result on standard output, at low\n"
                   "priority, until Ctrl-C or TERM (then exit 0)",
                   "keep watching the game folder for new screenshots"),
    Option('\0', "file", Sets::File)
        .takes("IN OUT", ValueKind::File, "an input bitmap and an output file")
        .standing(Placement::First)
        .described("convert the bitmap IN to the file OUT in the format its\n"
                   "extension names (.jpg or .jpeg, .png, .webp, .avif or\n"
                   ".jxl), keeping IN's time; only --quality and\n"
                   "--time-in-picture may follow (a file at OUT is replaced\n"
                   "once the new one is whole; a link at OUT is refused)",
                   "convert one bitmap to a picture file"),
    Option('\0', "list-games", Sets::ListGames)
        .standing(Placement::Alone)
        .described("list every install of the games found, one a line:\n"
                   "GAME<TAB>FOLDER<TAB>SOURCE (GAME is UT2003 or UT; SOURCE\n"
                   "says where it was found: wine, lutris, bottles, heroic,\n"
                   "steam, playonlinux, phoenicis, crossover, gog or native)",
                   "list the games found and exit"),
    Option('h', "help", Sets::Help)
        .standing(Placement::Alone)
        .described("show this help and exit", "show the help and exit"),
    Option('\0', "version", Sets::Version)
        .standing(Placement::Alone)
        .described("show the version and exit", "show the version and exit"),
};

}  // namespace

// The span refers to the static table itself, so it stays valid after the call and copies no
// option.
std::span<const Option> allOptions() {
    return kOptions;
}

// The name comes without its "--" and has to match in full: "quality" is found, "qual" and
// "--quality" give null. The negative forms are entries of their own, so "no-rename" is looked up
// as it stands.
const Option* findLong(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.longName == name) {
            return &option;
        }
    }
    return nullptr;
}

const Option* findShort(char letter) {
    for (const Option& option : kOptions) {
        // Options without a short name hold '\0' there, so without the first test a '\0' letter
        // would match the first of them, --no-rename.
        if (letter != '\0' && option.shortName == letter) {
            return &option;
        }
    }
    return nullptr;
}

// For Sets::Rename this gives --rename and not --no-rename, as --rename stands earlier in the
// table. A caller that needs the negative form has to look it up by name.
const Option& optionFor(Sets what) {
    for (const Option& option : kOptions) {
        if (option.sets == what) {
            return option;
        }
    }
    // Every Sets has its option; the table test holds it to that.
    return kOptions[0];
}

// Counts the names in the argument by the spaces between them: "MODE" has none and gives 1, "IN
// OUT" has one and gives 2. Names must therefore be parted by exactly one space, as a second would
// count as another value.
int valueCount(const Option& option) {
    // A flag has an empty argument and has to leave here, since the count below starts at 1.
    if (option.argument.empty()) {
        return 0;
    }
    int count = 1;
    for (const char c : option.argument) {
        count += c == ' ' ? 1 : 0;
    }
    return count;
}

// A number option gives its range, both ends included, as "1 to 100" for --quality. Other kinds
// list their words, and an option without words, such as a flag or a folder, gives an empty text.
std::string describeValues(const Option& option) {
    if (option.kind == ValueKind::Number) {
        return std::to_string(option.lowest) + " to " + std::to_string(option.highest);
    }
    std::string text;
    for (std::size_t i = 0; i < option.words.size(); ++i) {
        if (i > 0) {
            // The separator goes in front of each word but the first, and the last one gets " or
            // ". With here, dest and move, i = 1 adds ", dest" and i = 2 adds " or move", which
            // makes "here, dest or move"; two words would be joined by " or " alone.
            text += i + 1 == option.words.size() ? " or " : ", ";
        }
        text += option.words[i].word;
    }
    return text;
}

// An alias leads to the entry of its main word: "jpg" returns the one for "jpeg", with the same
// value. Case counts, so "JPEG" gives null, as does any word of an option that has none.
const OptionWord* findWord(const Option& option, std::string_view word) {
    for (const OptionWord& candidate : option.words) {
        // Most words have no alias and hold an empty one. Without the emptiness test an empty word
        // from the command line would match the first of these, which for --mode is "here".
        if (candidate.word == word || (!candidate.alias.empty() && candidate.alias == word)) {
            return &candidate;
        }
    }
    return nullptr;
}

// The way back from findWord: the value of OutputFormat::Jpeg gives "jpeg", even if the user typed
// "jpg". The view refers to a literal in the table, so it outlives the call.
std::string_view wordFor(const Option& option, int value) {
    for (const OptionWord& candidate : option.words) {
        if (candidate.value == value) {
            return candidate.word;
        }
    }
    // An empty view means that no word stands for the value, which cannot be mistaken for a match
    // because no word in the tables is empty.
    return {};
}

}  // namespace pelliwick::cli
