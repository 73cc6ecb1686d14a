/*
 * Picks the settings file and section for an executable. settingsPlaceFor gathers the facts,
 * namely whether a file stands beside the executable, whether its folder can be written and where
 * the user's configuration lives, and chooseSettingsPath decides from those alone, without asking
 * the disk. Nothing here creates the file or its folder.
 */
#include "settings/settingspath.h"

#include <unistd.h>

#include <cstdlib>

#include "base/pathterms.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/apptitle.h"

namespace pelliwick {

std::string settingsPathBeside(std::string_view executablePath) {
    return changeExtension(executablePath, ".INI");
}

std::string userConfigFolder(std::string_view xdgConfigHome, std::string_view home) {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        return std::string(xdgConfigHome);
    }
    if (!home.empty()) {
        return includeTrailingDelimiter(home) + ".config";
    }
    return {};
}

std::string processUserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // getenv gives null for an unset variable, and a string_view must not be built from null.
    return userConfigFolder(xdg ? xdg : "", homeFolder());
}

bool inSystemFolder(std::string_view executablePath) {
    return executablePath.starts_with("/usr/") || executablePath.starts_with("/opt/");
}

std::string chooseSettingsPath(std::string_view executablePath, bool fileBesideExists,
                               bool folderBesideWritable, std::string_view configFolder) {
    const std::string beside = settingsPathBeside(executablePath);
    const bool keptBeside =
        !inSystemFolder(executablePath) && (fileBesideExists || folderBesideWritable);
    // Without a configuration folder even an installed copy falls back to the path beside it.
    // Otherwise "/usr/bin/pelliwick" with "/home/u/.config" gives
    // "/home/u/.config/pelliwick/pelliwick.INI".
    if (keptBeside || configFolder.empty()) {
        return beside;
    }
    return includeTrailingDelimiter(configFolder) + "pelliwick/" + namePart(beside);
}

SettingsPlace settingsPlaceFor(std::string_view executablePath) {
    const std::string beside = settingsPathBeside(executablePath);
    std::string folder = folderPart(beside);
    if (folder.empty()) {
        folder = ".";
    }
    // Creating a file in a folder takes both write and search permission, hence W_OK and X_OK.
    const bool writable =
        folderExists(folder) && ::access(resolvePath(folder).c_str(), W_OK | X_OK) == 0;
    return {
        chooseSettingsPath(executablePath, fileExists(beside), writable, processUserConfigFolder()),
        settingsSectionName(applicationTitle(executablePath))};
}

}  // namespace pelliwick
