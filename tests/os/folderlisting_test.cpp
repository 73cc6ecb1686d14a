// Walking a folder: every name once with what the listing says of it, at most as many as asked,
// from a path or from a folder already open.
#include "os/folderlisting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include "os/uniquefd.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::TempDir;
using test::writeFile;

std::map<std::string, std::pair<EntryType, unsigned long long>> listed(const std::string& path) {
    std::map<std::string, std::pair<EntryType, unsigned long long>> entries;
    const bool read = forEachEntry(path, [&](const FolderEntry& entry) {
        EXPECT_TRUE(entries.emplace(entry.name, std::pair{entry.type, entry.inode}).second)
            << entry.name << " given twice";
    });
    EXPECT_TRUE(read) << path;
    return entries;
}

unsigned long long inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST(FolderListing, GivesEachNameWithItsTypeAndInode) {
    TempDir dir;
    writeFile(dir / "Shot0001.bmp", "");
    std::filesystem::create_directory(dir / "Screenshots");
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const auto entries = listed(dir.path());
    // A file system that does not say leaves the type to be looked up; tmpfs and ext4 say.
    const std::map<std::string, EntryType> expected{{"Shot0001.bmp", EntryType::File},
                                                    {"Screenshots", EntryType::Folder},
                                                    {"dangling.jpg", EntryType::Link},
                                                    {"pipe", EntryType::Other}};
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& [name, type] : expected) {
        ASSERT_TRUE(entries.count(name)) << name;
        const auto& [listedType, inode] = entries.at(name);
        EXPECT_TRUE(listedType == type || listedType == EntryType::Unknown) << name;
        EXPECT_EQ(inode, inodeOf(dir / name)) << name;
    }
    EXPECT_TRUE(listed(TempDir().path()).empty());
}

TEST(FolderListing, StopsAtItsLimit) {
    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        writeFile(dir / ("shot" + std::to_string(i)), "");
    }
    for (const std::size_t limit : std::initializer_list<std::size_t>{0, 1, 19, 20, 21}) {
        std::set<std::string> names;
        EXPECT_TRUE(forEachEntry(
            dir.path(), [&](const FolderEntry& entry) { names.emplace(entry.name); }, limit));
        EXPECT_EQ(names.size(), std::min<std::size_t>(limit, 20)) << limit;
    }
}

// The folder open in a descriptor is read from its start through one of the listing's own: the
// descriptor given stays open, and a second walk finds everything again.
TEST(FolderListing, ReadsAnOpenFolderAndLeavesItsDescriptorAlone) {
    TempDir dir;
    writeFile(dir / "a.jpg", "");
    writeFile(dir / "b.jpg", "");
    const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> names;
        EXPECT_TRUE(forEachEntry(folder.get(),
                                 [&](const FolderEntry& entry) { names.emplace(entry.name); }));
        EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.jpg"}));
    }
    EXPECT_EQ(::fcntl(folder.get(), F_GETFD), FD_CLOEXEC);
}

TEST(FolderListing, WhatIsNoReadableFolderGivesNothingAndSaysWhy) {
    TempDir dir;
    writeFile(dir / "file", "");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir / "missing", ENOENT}, {dir / "file", ENOTDIR}, {dir / "pipe", ENOTDIR}};
    for (const auto& c : cases) {
        bool visited = false;
        errno = 0;
        EXPECT_FALSE(forEachEntry(c.path, [&](const FolderEntry&) { visited = true; })) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_FALSE(visited);
    }
    EXPECT_FALSE(forEachEntry(-1, [](const FolderEntry&) {}));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace pelliwick
