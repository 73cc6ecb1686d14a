#include "cli/choicechecks.h"

#include "base/asciicase.h"
#include "base/pathterms.h"
#include "cli/printable.h"
#include "convert/conversionrun.h"
#include "os/filesystem.h"

namespace pelliwick::cli {

namespace {

std::string quotedOnDisk(const std::string& path) {
    return "'" + printable(resolvePath(path)) + "'";
}

std::optional<std::string> gameFolderProblem(const std::string& game, bool watching) {
    const std::string quoted = "'" + printable(game) + "'";
    if (!entryExists(resolvePath(game))) {
        return "game folder " + quoted + " does not exist";
    }
    if (!folderExists(game)) {
        return "game folder " + quoted + " is a file, not a folder";
    }
    const std::string folder = includeTrailingDelimiter(game);
    // A watch waits for the game to make its folder.
    if (!watching && !folderExists(folder + "system")) {
        // Given the game's System folder itself, point at the folder above.
        if (equalIgnoringCase(namePart(excludeTrailingDelimiter(folder)), "system")) {
            return "there is no 'system' folder in " + quoted + "; the folder above, '" +
                   printable(resolvePath(parentFolder(excludeTrailingDelimiter(folder)))) +
                   "', looks like the game folder";
        }
        return "there is no 'system' folder in " + quoted + ", so it holds no screenshots";
    }
    return std::nullopt;
}

std::optional<std::string> destinationFolderProblem(const std::string& destination) {
    const std::string named = quotedOnDisk(destination);
    if (!entryExists(resolvePath(excludeTrailingDelimiter(destination)))) {
        return "destination folder " + named + " does not exist";
    }
    if (!folderExists(destination)) {
        return "destination folder " + named + " is a file, not a folder";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> choicesProblem(const SettledChoices& settled, bool watching) {
    const Choices& choices = settled.choices;
    if (auto problem = gameFolderProblem(choices.gameDirectory, watching)) {
        return problem;
    }
    if (choices.mode == ConversionMode::Here) {
        return std::nullopt;
    }
    if (auto problem = destinationFolderProblem(choices.destination)) {
        return problem;
    }
    // Refused before anything is touched or watched, so that the user unit does not restart on it.
    const std::string refused = refusalOf(
        choices.gameDirectory, includeTrailingDelimiter(choices.destination), choices.mode);
    if (!refused.empty()) {
        return printable(refused);
    }
    return std::nullopt;
}

std::optional<std::string> unusedDestination(const SettledChoices& settled) {
    if (!settled.given.has(Choice::Destination) || settled.choices.mode != ConversionMode::Here) {
        return std::nullopt;
    }
    return "-d " + quotedOnDisk(settled.choices.destination) +
           " is not used in mode here, which leaves each JPEG beside its screenshot";
}

}  // namespace pelliwick::cli
