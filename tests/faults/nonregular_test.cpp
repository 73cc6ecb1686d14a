// Something that is no regular file under a name the program reads: a FIFO that nobody writes to,
// and a link to /dev/zero, which never ends. Every reader answers at once, as for a file it cannot
// read (defaults, a missing key, no version), and a save leaves the thing as it was. Each call runs
// in a child with a time limit, so that a reader that waits or reads on fails here instead of
// holding up the tests.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "version/versionreader.h"
#include "wine/wineregistry.h"

namespace pelliwick::test {
namespace {

constexpr const char* kFifo = "a FIFO";
constexpr const char* kZero = "a link to /dev/zero";

std::string kindOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return "nothing";
    }
    if (S_ISFIFO(st.st_mode)) {
        return kFifo;
    }
    char target[64] = {};
    if (S_ISLNK(st.st_mode) && readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target) == "/dev/zero") {
        return kZero;
    }
    return "something else";
}

// Puts the kind of thing at `path`, in place of whatever was there.
void make(const std::string& kind, const std::string& path) {
    unlink(path.c_str());
    if (kind == kFifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    }
}

struct Reader {
    const char* what;
    const char* name;  // what stands under the name, in the test's folder
    std::function<std::string(const std::string& folder)> call;
    std::string outcome;
};

SettingsPlace placeIn(const std::string& folder) {
    return {folder + "Pelliwick.INI", "Pelliwick Settings"};
}

const std::string kSystemReg =
    "WINE REGISTRY Version 2\n\n[Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open\\\\command] 1\n"
    "@=\"C:\\\\Machine\\\\UT2003.exe %1\"\n";

std::string readCommand(const std::string& folder) {
    return readClassesRootDefault(WinePrefix(folder + "prefix"), "UT2003.Map\\Shell\\open\\command")
        .value_or("(missing)");
}

const Reader kReaders[] = {
    {"settings read by the command line", "Pelliwick.INI",
     [](const std::string& folder) {
         const auto choices = readSavedChoices(placeIn(folder), "/default/");
         return choices ? choices->gameDirectory + " " + choices->destination : "none";
     },
     "/default/ /default/ScreenShots/"},
    {"settings read by the window", "Pelliwick.INI",
     [](const std::string& folder) {
         FakeWindow host;
         loadSettings(host.choices, host, placeIn(folder), "/default/");
         return host.choices.gameDirectory;
     },
     "/default/"},
    {"settings saved", "Pelliwick.INI",
     [](const std::string& folder) -> std::string {
         FakeWindow host;
         host.choices.gameDirectory = "/new/";
         try {
             saveSettings(host.choices, placeIn(folder));
         } catch (const EIniFileException& error) {
             return error.message() == "Unable to write to " + folder + "Pelliwick.INI"
                        ? "refused"
                        : error.message();
         }
         return "saved";
     },
     "refused"},
    {"user.reg, the key in system.reg", "prefix/user.reg", readCommand,
     "C:\\Machine\\UT2003.exe %1"},
    {"system.reg", "prefix/system.reg", readCommand, "(missing)"},
    {"version source", "UT2003.exe",
     [](const std::string& folder) {
         return readVersionString(folder + "UT2003.exe", "FileVersion");
     },
     "0.0.0.0"},
};

TEST(NonRegularFiles, EveryReaderAnswersAtOnceAsForAnUnreadableFile) {
    for (const char* kind : {kFifo, kZero}) {
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(reader.what) + ", " + kind);
            TempDir folder;
            folder.write("prefix/system.reg", kSystemReg);
            make(kind, folder / reader.name);
            const ChildResult result = runInChild([&] { return reader.call(folder.path()); }, 20);
            ASSERT_TRUE(result.finished) << "hung or crashed";
            EXPECT_EQ(result.report, reader.outcome);
            EXPECT_EQ(kindOf(folder / reader.name), kind);
        }
    }
}

}  // namespace
}  // namespace pelliwick::test
