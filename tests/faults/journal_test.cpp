// What the next run finds in the journal's place is not taken on trust: a journal that leads
// outside the system folder is neither read nor written, and a record whose result is no result
// of its screenshot (the screenshot itself, or another file of the folder) costs nothing. Each
// case ends with the screenshot converted once and everything else as it was.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/commitjournal.h"
#include "faults/faultsupport.h"

namespace pelliwick::test {
namespace {

constexpr std::uint32_t kWidth = 40;

class JournalFound : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work / "game/System");
        writeFile(system() + "Shot0001.bmp", m_bitmap);
        writeFile(system() + "User.ini", "[Engine]\nKeep=1\n");
        host.choices.gameDirectory = work / "game";
    }
    std::string system() const { return work / "game/System/"; }
    std::string journal() const { return system() + ".pelliwick-journal"; }

    // The JPEGs of the screenshot's size in the system folder, after a run.
    int resultsAfterARun() {
        convertScreenshots(host.choices);
        int count = 0;
        for (const std::string& name : listMatching(system(), "*.jpg")) {
            const auto picture = djpeg(system() + name);
            count += picture && picture->width == kWidth ? 1 : 0;
        }
        return count;
    }

    // A record made as a killed run would make it for Shot0001.bmp, its result said to be the
    // file at `result` in the system folder.
    CommitRecord forgedRecord(const std::string& result) const {
        CommitRecord record = CommitRecord::fresh();
        record.name = "Shot0001.bmp";
        record.screenshot = *identityAt(AT_FDCWD, system() + "Shot0001.bmp", true);
        record.resultFolder = system();
        record.resultFolderIdentity = *identityAt(AT_FDCWD, system(), true);
        const FileIdentity file = *identityAt(AT_FDCWD, system() + result, true);
        record.resultInode = file.inode;
        record.resultSize = file.size;
        Checksum sum;
        const std::string bytes = readFile(system() + result);
        sum.add(bytes.data(), bytes.size());
        record.resultChecksum = sum.value();
        return record;
    }

    TempDir work;
    FakeWindow host;
    const std::string m_bitmap = noiseBitmap(kWidth, 30, 1);
};

// A link in the journal's place, to a file outside the folder, is never written through: the run
// goes on without a journal and leaves the link as it found it.
TEST_F(JournalFound, ALinkInItsPlaceIsNeitherReadNorWritten) {
    const std::string outside = work / "outside.txt";
    const std::string content = "someone else's file\n";
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        writeFile(outside, content);
        ASSERT_EQ(hard ? link(outside.c_str(), journal().c_str())
                       : symlink(outside.c_str(), journal().c_str()),
                  0);
        EXPECT_EQ(resultsAfterARun(), 1);
        EXPECT_EQ(readFile(outside), content);
        EXPECT_TRUE(exists(journal()));
        std::filesystem::remove(journal());
        std::filesystem::remove(system() + "Shot0001.jpg");
        writeFile(system() + "Shot0001.bmp", m_bitmap);
    }
}

// A record whose result is the screenshot itself, or another file of its folder that bears no
// result's name, is passed over: the screenshot is converted as if there were no record.
TEST_F(JournalFound, ARecordWhoseResultIsNoResultCostsNothing) {
    for (const std::string result : {"Shot0001.bmp", "User.ini"}) {
        SCOPED_TRACE(result);
        writeFile(journal(), recordText(forgedRecord(result)));
        EXPECT_EQ(resultsAfterARun(), 1);
        EXPECT_EQ(readFile(system() + "User.ini"), "[Engine]\nKeep=1\n");
        std::filesystem::remove(system() + "Shot0001.jpg");
        writeFile(system() + "Shot0001.bmp", m_bitmap);
    }
}

}  // namespace
}  // namespace pelliwick::test
