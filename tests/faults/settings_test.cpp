// The settings file where it cannot be written, even by root: a folder on a read-only file system,
// and a disk with no room for the new file, also where the file is rewritten in place; and a
// settings file too large to be ours. The save reports "Unable to write to" with the file's path,
// the old file keeps its content byte for byte, and no temporary file is left behind. Reading a
// large file costs memory bounded by the limit.
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "ini/inifile.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"
#include "support/fakewindow.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

const std::string kOld =
    "; kept by hand\r\n[Pelliwick Settings]\r\nUT Dir=/old/\r\nConvertMode=2\r\n";

void expectSaveRefused(const SettingsPlace& place, const std::string& folder,
                       const std::string& content = kOld) {
    FakeWindow host;
    host.choices.gameDirectory = "/new/game/";
    host.choices.destination = std::string(3000, 'd');
    host.choices.mode = conversionModeAt(1);
    try {
        saveSettings(host.choices, place);
        ADD_FAILURE() << "the save reported no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.message(), "Unable to write to " + place.path);
    }
    EXPECT_EQ(readFile(place.path), content);
    EXPECT_EQ(listMatching(folder, "*"), std::vector<std::string>{"Pelliwick.INI"});
}

// Takes every block that is left on the disk into a file named "filler".
void fillUp(const SmallFileSystem& disk) {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler; ++i) {
        filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        filler.flush();
    }
    ASSERT_TRUE(exists(disk / "filler"));
}

TEST(SettingsFaults, ReadOnlyFileSystemKeepsTheOldFile) {
    SmallFileSystem disk("64k");
    MOUNT_OR_SKIP(disk);
    const SettingsPlace place{disk / "Pelliwick.INI", "Pelliwick Settings"};
    writeFile(place.path, kOld);
    ASSERT_TRUE(disk.makeReadOnly());
    expectSaveRefused(place, disk.path());
}

TEST(SettingsFaults, FullDiskKeepsTheOldFile) {
    SmallFileSystem disk("16k");
    MOUNT_OR_SKIP(disk);
    const SettingsPlace place{disk / "Pelliwick.INI", "Pelliwick Settings"};
    writeFile(place.path, kOld);
    // The new file (3000 bytes of destination) cannot be made.
    fillUp(disk);
    FakeWindow host;
    host.choices.gameDirectory = "/new/game/";
    host.choices.destination = std::string(3000, 'd');
    try {
        saveSettings(host.choices, place);
        ADD_FAILURE() << "the save reported no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.message(), "Unable to write to " + place.path);
    }
    EXPECT_EQ(readFile(place.path), kOld);
    auto names = listMatching(disk.path(), "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pelliwick.INI", "filler"}));
}

// A shared install on a full disk: the folder takes no new file from its user (nobody), so the file
// is rewritten where it stands, and the new content needs more room than the file has.
TEST(SettingsFaults, FullDiskKeepsAFileRewrittenInPlace) {
    SmallFileSystem disk("16k");
    MOUNT_OR_SKIP(disk);
    constexpr uid_t kNobody = 65534;
    const SettingsPlace place{disk / "Pelliwick.INI", "Pelliwick Settings"};
    writeFile(place.path, kOld);
    ASSERT_EQ(::chown(place.path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(disk.path().c_str(), 0755), 0);
    fillUp(disk);
    const ChildResult result = runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            return std::string("cannot become nobody");
        }
        FakeWindow host;
        host.choices.gameDirectory = std::string(2000, 'g');
        host.choices.destination = std::string(3000, 'd');
        saveSettings(host.choices, place);
        return std::string("saved");
    });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.report, "Unable to write to " + place.path);
    EXPECT_EQ(readFile(place.path), kOld);
    auto names = listMatching(disk.path(), "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pelliwick.INI", "filler"}));
}

// Too large to be ours, so not read: the front ends get the defaults, and a save must not replace
// what it never saw.
TEST(SettingsFaults, OversizedFileReadsAsDefaultsAndIsKept) {
    TempDir folder;
    const SettingsPlace place{folder / "Pelliwick.INI", "Pelliwick Settings"};
    const std::string oversized = kOld + ";" + std::string(kIniFileMaxSize, 'x') + "\r\n";
    writeFile(place.path, oversized);
    const auto choices = readSavedChoices(place, "/default/");
    ASSERT_TRUE(choices.has_value());
    EXPECT_EQ(choices->gameDirectory, "/default/");
    EXPECT_EQ(choices->mode, ConversionMode::Here);
    expectSaveRefused(place, folder.path(), oversized);
}

// Blank lines are the most lines a file of a given size can hold, and the most a reader that keeps
// lines apart pays for. A file past the limit is not read at all (8 MB of them once took over
// 500 MB); one just within it costs a small multiple of the limit.
TEST(SettingsFaults, ReadingCostsMemoryBoundedByTheSizeLimit) {
    TempDir folder;
    const SettingsPlace place{folder / "Pelliwick.INI", "Pelliwick Settings"};
    auto readGameDirectory = [&] { return readSavedChoices(place, "")->gameDirectory; };
    writeFile(place.path, kOld);
    const ChildResult baseline = runInChild(readGameDirectory);
    ASSERT_TRUE(baseline.finished);
    ASSERT_EQ(baseline.report, "/old/");

    const struct {
        const char* what;
        std::string content;
        const char* gameDirectory;
    } cases[] = {
        {"8 MB of blank lines", kOld + std::string(8 << 20, '\n'), ""},
        {"blank lines up to the limit", kOld + std::string(kIniFileMaxSize - kOld.size(), '\n'),
         "/old/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(place.path, c.content);
        const ChildResult result = runInChild(readGameDirectory);
        ASSERT_TRUE(result.finished) << "crashed or hung";
        EXPECT_EQ(result.report, c.gameDirectory);
        EXPECT_LT(result.peakGrowthKb - baseline.peakGrowthKb,
                  static_cast<long>(24 * kIniFileMaxSize / 1024));
    }
}

}  // namespace
}  // namespace pelliwick::test
