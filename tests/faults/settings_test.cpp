// The settings file where it cannot be written, even by root: a folder on a read-only file system,
// and a disk with no room for the new file. The save reports "Unable to write to" with the file's
// path, the old file keeps its content byte for byte, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "faults/faultsupport.h"
#include "platform/exceptions.h"
#include "settings/settings.h"
#include "settings/testsupport.h"

namespace pelliwick::test {
namespace {

const std::string kOld =
    "; kept by hand\r\n[Pelliwick Settings]\r\nUT Dir=/old/\r\nConvertMode=2\r\n";

void expectSaveRefused(const SettingsPlace& place, const std::string& folder) {
    pelliwick::testing::FakeSettingsHost host;
    host.gameDirectory = "/new/game/";
    host.destination = std::string(3000, 'd');
    host.mode = 1;
    try {
        SaveSettings(host, place);
        ADD_FAILURE() << "the save reported no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.message(), "Unable to write to " + place.path);
    }
    EXPECT_EQ(readFile(place.path), kOld);
    EXPECT_EQ(listMatching(folder, "*"), std::vector<std::string>{"Pelliwick.INI"});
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
    // Fill every block that is left; the new file (3000 bytes of destination) cannot be made.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler; ++i) {
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
            filler.flush();
        }
    }
    ASSERT_TRUE(exists(disk / "filler"));
    pelliwick::testing::FakeSettingsHost host;
    host.gameDirectory = "/new/game/";
    host.destination = std::string(3000, 'd');
    try {
        SaveSettings(host, place);
        ADD_FAILURE() << "the save reported no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.message(), "Unable to write to " + place.path);
    }
    EXPECT_EQ(readFile(place.path), kOld);
    auto names = listMatching(disk.path(), "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pelliwick.INI", "filler"}));
}

}  // namespace
}  // namespace pelliwick::test
