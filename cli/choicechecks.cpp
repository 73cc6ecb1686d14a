/*
 * Turns a run's settled choices into sentences for the user: problems that stop the run and
 * warnings that do not. Each small check looks at one choice and gives back either a finished
 * sentence or nothing; choicesProblem runs its checks in a fixed order and returns the first
 * problem, while unusedChoices collects every warning. The checks on paths, the quality and the
 * template only read, whereas destinationProblem tries a real file in the destination. The wording
 * leans on SettledChoices: its given set decides whether a choice is worth a warning, and its
 * fromSettings set whether the settings file is named.
 */
#include "cli/choicechecks.h"

#include <cerrno>
#include <cstring>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "cli/options.h"
#include "cli/printable.h"
#include "convert/conversionrun.h"
#include "convert/nametemplate.h"
#include "os/filesystem.h"
#include "os/pendingfile.h"

namespace pelliwick::cli {

namespace {

std::string quotedOnDisk(const std::string& path) {
    return "'" + printable(resolvePath(path)) + "'";
}

// Goes from the broadest fault to the narrowest, so the message names the first thing that is
// wrong: nothing there, then not a folder, then no "system" folder inside.
std::optional<std::string> gameFolderProblem(const SettledChoices& settled, bool watching) {
    const std::string& game = settled.choices.gameDirectory;
    const std::string named = quotedOnDisk(game) + settled.origin(Choice::GameDirectory);
    // The trailing delimiter comes off first because POSIX does not resolve a plain file's path
    // written with a slash at its end; such a file would be reported as missing instead of as a
    // file.
    if (!entryExists(resolvePath(excludeTrailingDelimiter(game)))) {
        return "game folder " + named + " does not exist";
    }
    if (!folderExists(game)) {
        return "game folder " + named + " is a file, not a folder";
    }
    const std::string folder = includeTrailingDelimiter(game);
    // A watch waits for the game to make its folder.
    if (!watching && !folderExists(folder + "system")) {
        // Given the game's System folder itself, point at the folder above.
        if (equalIgnoringCase(namePart(excludeTrailingDelimiter(folder)), "system")) {
            // For "/games/ut/System" with no "system" inside it, the last name matches whatever
            // its letter case, and the message offers "/games/ut".
            return "there is no 'system' folder in " + named + "; the folder above, " +
                   quotedOnDisk(parentFolder(excludeTrailingDelimiter(folder))) +
                   ", looks like the game folder";
        }
        return "there is no 'system' folder in " + named + ", so it holds no screenshots";
    }
    return std::nullopt;
}

std::optional<std::string> destinationFolderProblem(const SettledChoices& settled) {
    const std::string& destination = settled.choices.destination;
    const std::string named = quotedOnDisk(destination) + settled.origin(Choice::Destination);
    if (!entryExists(resolvePath(excludeTrailingDelimiter(destination)))) {
        return "destination folder " + named + " does not exist";
    }
    if (!folderExists(destination)) {
        return "destination folder " + named + " is a file, not a folder";
    }
    return std::nullopt;
}

// A quality given for a format that takes none, or out of the format's own range.
std::optional<std::string> qualityProblem(const SettledChoices& settled) {
    const Choices& choices = settled.choices;
    // Looks only at a quality from the command line. A saved one passes here; settleChoices takes
    // it only when the format in force is the saved format.
    if (!settled.given.has(Choice::Quality) || !choices.quality) {
        return std::nullopt;
    }
    // The format may be saved while the quality was given, so its origin goes into the message:
    // --quality 80 over a saved PNG names the settings file as the source of PNG.
    const std::string format =
        std::string(formatName(choices.format)) + settled.origin(Choice::Format);
    const std::optional<QualityRange> range = qualityRange(choices.format);
    if (!range) {
        return "--quality " + std::to_string(*choices.quality) + " does not go with " + format +
               ", which is lossless and takes no quality";
    }
    // Both ends belong to the range: with 1 to 100, the values 1 and 100 pass while 0 and 101 are
    // refused.
    if (!range->contains(*choices.quality)) {
        return "the quality of " + format + " must be from " + std::to_string(range->lowest) +
               " to " + std::to_string(range->highest) + ", not " +
               std::to_string(*choices.quality);
    }
    return std::nullopt;
}

// A name template that would be refused by the run, said before anything is touched.
std::optional<std::string> templateProblem(const SettledChoices& settled) {
    const std::string& text = settled.choices.nameTemplate;
    if (text.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> refusal = nameTemplateRefusal(text);
    if (!refusal) {
        return std::nullopt;
    }
    std::string problem = printable(*refusal);
    if (settled.fromSettings.has(Choice::Template)) {
        problem += "; that template is saved in " + printable(settled.settingsFile);
    }
    return problem;
}

// The word the mode is given as (-m here), for the warnings that name it.
std::string modeWord(ConversionMode mode) {
    // The one caller has already returned for the modes that convert into the destination,
    // NoneSelected among them, so the index here is 0 or 2 and never -1.
    return std::string(wordFor(optionFor(Sets::Mode), indexOf(mode)));
}

// A choice given that mode here leaves unused, as it leaves each result beside its screenshot.
std::string unusedInModeHere(const std::string& given, const SettledChoices& settled) {
    return given + " is not used in mode here" + settled.origin(Choice::Mode) +
           ", which leaves each " + std::string(formatName(settled.choices.format)) +
           " beside its screenshot";
}

// A warning when -d was given in mode here, which does not use it.
std::optional<std::string> unusedDestination(const SettledChoices& settled) {
    if (!settled.given.has(Choice::Destination) || settled.choices.mode != ConversionMode::Here) {
        return std::nullopt;
    }
    return unusedInModeHere("-d " + quotedOnDisk(settled.choices.destination), settled);
}

// An empty template given on the command line turns templates off, so it leaves nothing unused to
// warn about.
std::optional<std::string> unusedTemplate(const SettledChoices& settled) {
    const Choices& choices = settled.choices;
    if (!settled.given.has(Choice::Template) || choices.nameTemplate.empty() ||
        choices.mode != ConversionMode::Here) {
        return std::nullopt;
    }
    return unusedInModeHere("--template '" + printable(choices.nameTemplate) + "'", settled);
}

std::optional<std::string> unusedKeepOriginal(const SettledChoices& settled) {
    const Choices& choices = settled.choices;
    if (!settled.given.has(Choice::KeepOriginal) || !choices.keepOriginal ||
        convertsIntoDestination(choices.mode)) {
        return std::nullopt;
    }
    const std::string said = "--keep-original is not used in mode " + modeWord(choices.mode) +
                             settled.origin(Choice::Mode);
    if (choices.mode == ConversionMode::Move) {
        return said + ", which moves each screenshot itself";
    }
    return said + ", only in mode dest, which keeps each screenshot beside its result";
}

// In mode here followsNameTemplate is false even with a template set, so -r still counts there and
// gets no warning. The template may be a saved one, hence its origin in the text.
std::optional<std::string> unusedRename(const SettledChoices& settled) {
    const Choices& choices = settled.choices;
    if (!settled.given.has(Choice::Rename) || !choices.rename || !followsNameTemplate(choices)) {
        return std::nullopt;
    }
    return "-r is not used while the name template '" + printable(choices.nameTemplate) + "'" +
           settled.origin(Choice::Template) + " names each result";
}

}  // namespace

std::string noGameChosenReason(const SettledChoices& settled) {
    return "no game chosen yet: the game folder saved in " + printable(settled.settingsFile) +
           " is '" + printable(settled.choices.gameDirectory) + "'";
}

std::string noGameFoundReason(std::size_t found) {
    const std::string games = found == 0 ? "no game" : std::to_string(found) + " games";
    return "no game directory given, and " + games + " found";
}

std::optional<std::string> choicesProblem(const SettledChoices& settled, bool watching) {
    // Must come before the folder checks: a saved "/" exists and is a folder, so it would
    // otherwise be reported as lacking a "system" folder.
    if (isNoGameChosen(settled)) {
        return noGameChosenReason(settled) +
               "; name one as GAME_DIR (--list-games shows the games found)";
    }
    if (auto problem = qualityProblem(settled)) {
        return problem;
    }
    if (auto problem = gameFolderProblem(settled, watching)) {
        return problem;
    }
    const Choices& choices = settled.choices;
    // Leaving here keeps a saved destination that has since disappeared, or a saved template that
    // is refused, from stopping a run that uses neither.
    if (choices.mode == ConversionMode::Here) {
        return std::nullopt;
    }
    if (auto problem = templateProblem(settled)) {
        return problem;
    }
    if (auto problem = destinationFolderProblem(settled)) {
        return problem;
    }
    // Refused before anything is touched or watched, so that the user unit does not restart on it.
    try {
        // Only ERefusedChoice becomes a problem sentence; an exception of another type passes on
        // to the caller.
        refuseHarmfulChoices(choices);
    } catch (const ERefusedChoice& refusal) {
        std::string problem = printable(refusal.what());
        if (settled.fromSettings.has(Choice::Destination)) {
            problem += "; that destination folder is saved in " + printable(settled.settingsFile);
        }
        return problem;
    }
    return std::nullopt;
}

std::optional<std::string> destinationProblem(const SettledChoices& settled) {
    const Choices& choices = settled.choices;
    if (choices.mode == ConversionMode::Here) {
        return std::nullopt;
    }
    const std::string folder = resolvePath(choices.destination);
    PendingFile probe(folder, 0600);
    if (probe.valid()) {
        return std::nullopt;
    }
    // Copied at once, as building the message below can itself change errno.
    const int reason = errno;
    return "cannot write in the destination folder '" + printable(folder) + "'" +
           settled.origin(Choice::Destination) + ": " + std::strerror(reason) +
           "; nothing was touched";
}

std::vector<std::string> unusedChoices(const SettledChoices& settled) {
    std::vector<std::string> warnings;
    // The order of this list is the order of the warnings. The four functions must keep one
    // signature, since the loop calls them through a single function pointer type.
    for (auto unused : {unusedDestination, unusedTemplate, unusedKeepOriginal, unusedRename}) {
        if (std::optional<std::string> warning = unused(settled)) {
            warnings.push_back(*std::move(warning));
        }
    }
    return warnings;
}

}  // namespace pelliwick::cli
