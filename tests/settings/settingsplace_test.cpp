#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/apptitle.h"
#include "settings/settingsfile.h"
#include "settings/settingspath.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

TEST(SettingsPlace, TitleSectionAndFileFollowTheExecutableName) {
    // The title ends at the first dot while the file name drops just the last extension, so
    // Pelliwick.backup.exe gives the title Pelliwick but the file Pelliwick.backup.INI. The title
    // keeps its first letter's case and lowers the rest.
    const struct {
        std::string executable, title, section, file;
    } cases[] = {
        {"/opt/tools/Pelliwick.exe", "Pelliwick", "Pelliwick Settings", "/opt/tools/Pelliwick.INI"},
        {"/opt/tools/PELLIWICK.EXE", "Pelliwick", "Pelliwick Settings", "/opt/tools/PELLIWICK.INI"},
        {"/opt/tools/PelliWick.exe", "Pelliwick", "Pelliwick Settings", "/opt/tools/PelliWick.INI"},
        {"/opt/tools/pelliwick.exe", "pelliwick", "pelliwick Settings", "/opt/tools/pelliwick.INI"},
        {"/opt/tools/Pelliwick.backup.exe", "Pelliwick", "Pelliwick Settings",
         "/opt/tools/Pelliwick.backup.INI"},
        // the host's executable has no extension; a "." in a folder name is not one
        {"/usr/bin/pelliwick", "pelliwick", "pelliwick Settings", "/usr/bin/pelliwick.INI"},
        {"/opt/v1.0/Pelliwick", "Pelliwick", "Pelliwick Settings", "/opt/v1.0/Pelliwick.INI"},
        // only ASCII letters change case, so other characters' bytes survive
        {"/opt/ÉPELLI.exe", "Épelli", "Épelli Settings", "/opt/ÉPELLI.INI"},
    };
    for (const auto& c : cases) {
        const std::string title = applicationTitle(c.executable);
        EXPECT_EQ(title, c.title) << c.executable;
        EXPECT_EQ(settingsSectionName(title), c.section) << c.executable;
        EXPECT_EQ(settingsPathBeside(c.executable), c.file) << c.executable;
    }
}

// A copy in a system folder keeps its settings in the user's folder whatever the folder lets it
// write (as root, everything): a file beside it would outlive its package. Elsewhere the file
// goes beside the program unless its folder cannot take one.
TEST(SettingsPlace, FallsBackToTheUserFolderForASystemFolderOrAnUnwritableOne) {
    const std::string config = "/home/ann/.config";
    const std::string inConfig = "/home/ann/.config/pelliwick/pelliwick.INI";
    const struct {
        const char* executable;
        bool fileBeside;
        bool writable;
        std::string expected;
    } cases[] = {
        {"/usr/bin/pelliwick", false, false, inConfig},
        {"/usr/bin/pelliwick", false, true, inConfig},
        {"/usr/bin/pelliwick", true, true, inConfig},
        {"/usr/local/bin/pelliwick", false, true, inConfig},
        {"/opt/pelliwick/pelliwick", true, true, inConfig},
        {"/home/ann/pelliwick/pelliwick", false, true, "/home/ann/pelliwick/pelliwick.INI"},
        {"/home/ann/pelliwick/pelliwick", true, false, "/home/ann/pelliwick/pelliwick.INI"},
        {"/home/ann/pelliwick/pelliwick", false, false, inConfig},
        {"/games/UT/System/pelliwick", false, true, "/games/UT/System/pelliwick.INI"},
        {"/usrlocal/pelliwick", false, true, "/usrlocal/pelliwick.INI"},
        {"/optional/pelliwick", true, false, "/optional/pelliwick.INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseSettingsPath(c.executable, c.fileBeside, c.writable, config), c.expected)
            << c.executable << " " << c.fileBeside << c.writable;
    }
    // With no user folder known, beside the program is the only place.
    EXPECT_EQ(chooseSettingsPath("/usr/bin/pelliwick", false, false, ""), "/usr/bin/pelliwick.INI");

    EXPECT_EQ(userConfigFolder("/xdg/cfg", "/home/ann"), "/xdg/cfg");
    EXPECT_EQ(userConfigFolder("", "/home/ann"), "/home/ann/.config");
    EXPECT_EQ(userConfigFolder("relative/cfg", "/home/ann/"), "/home/ann/.config");
    EXPECT_EQ(userConfigFolder("", ""), "");
}

TEST(SettingsPlace, WritableFolderKeepsTheFileBesideTheExecutable) {
    test::TempDir folder;
    const SettingsPlace place = settingsPlaceFor(folder / "Pelliwick.backup.exe");
    EXPECT_EQ(place.path, folder / "Pelliwick.backup.INI");
    EXPECT_EQ(place.section, "Pelliwick Settings");

    // The command line reads the window's file, not one named after itself.
    const SettingsPlace window = windowSettingsPlace(folder / "pelliwick-convert");
    EXPECT_EQ(window.path, folder / "pelliwick.INI");
    EXPECT_EQ(window.section, "pelliwick Settings");
}

TEST(SettingsPlace, InstalledCopyKeepsItsSettingsInTheUserFolder) {
    // Root may write to a folder whatever its mode, so mode 0555 would not force the fallback.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind root";
    }
    test::TempDir folder;
    std::filesystem::create_directory(folder / "bin");
    ::chmod((folder / "bin").c_str(), 0555);
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const SettingsPlace place = settingsPlaceFor(folder / "bin/pelliwick");
    // Put back before the checks, since the environment belongs to the whole process; a variable
    // that was unset is removed again.
    saved ? ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(place.path, folder / "config/pelliwick/pelliwick.INI");
    EXPECT_EQ(place.section, "pelliwick Settings");
}

}  // namespace
}  // namespace pelliwick
