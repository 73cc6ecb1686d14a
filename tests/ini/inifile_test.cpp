#include "ini/inifile.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::fileMode;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A hand-edited file: blanks and tabs around "=", comments and stray lines, a duplicate section,
// the same key in another section, LF and CR LF endings mixed, no line end at the very end.
const std::string kHandEdited =
    "; written by hand\r\n"
    "orphan=before any section\r\n"
    "[Other]\r\n"
    "UT Dir=not this one\r\n"
    "[ Pelliwick Settings ]  ; trailing remark\n"
    "this line has no equals sign\r\n"
    ";UT Dir=commented out\r\n"
    "  ut dir \t=\t /games/UT2003/  \r\n"
    "Path=a=b\r\n"
    "Empty=\r\n"
    "UT DIR=second copy\r\n"
    "[pelliwick settings]\r\n"
    "Late=in the duplicate section\r\n"
    "Last=no line end";

// The file's bytes after one value was written into `before` (no file when empty) and released.
std::string afterWriting(const std::string& before, const std::string& section,
                         const std::string& key, const std::string& value) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    if (!before.empty()) {
        writeFile(path, before);
    }
    {
        IniFile ini(path);
        ini.writeString(section, key, value);
    }
    return readFile(path);
}

TEST(IniFile, FindsValuesInHandEditedFiles) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, kHandEdited);
    const IniFile ini(path);
    const struct {
        std::string section, key, expected;
    } cases[] = {
        {"Pelliwick Settings", "UT Dir", "/games/UT2003/"},
        {"PELLIWICK SETTINGS", "ut DIR", "/games/UT2003/"},
        {"Other", "UT Dir", "not this one"},
        {"Pelliwick Settings", "Path", "a=b"},
        {"Pelliwick Settings", "Empty", ""},
        {"Pelliwick Settings", "Late", "in the duplicate section"},
        {"Pelliwick Settings", "Last", "no line end"},
        {"Pelliwick Settings", "this line has no equals sign", "default"},
        {"Pelliwick Settings", ";UT Dir", "default"},
        {"Pelliwick Settings", "orphan", "default"},
        {"Missing", "UT Dir", "default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected)
            << c.section << " / " << c.key;
    }
}

TEST(IniFile, ReadsNumbersAndFlagsByTheNumberRule) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "[S]\r\nHex= $10 \r\nWord=yes\r\nTwo=2\r\nZero=0\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("S", "Hex", 5), 16);
    EXPECT_EQ(ini.readInteger("S", "Word", 5), 5);
    EXPECT_EQ(ini.readInteger("S", "Missing", 5), 5);
    EXPECT_TRUE(ini.readBool("S", "Two", false));
    EXPECT_FALSE(ini.readBool("S", "Zero", true));
    EXPECT_FALSE(ini.readBool("S", "Word", false));
    EXPECT_TRUE(ini.readBool("S", "Word", true));
}

TEST(IniFile, CutsLongValuesAndDefaultsTo2047Characters) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    const std::string longText(3000, 'v');
    writeFile(path, "[S]\r\nLong=" + longText + "\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "Long", ""), longText.substr(0, 2047));
    EXPECT_EQ(ini.readString("S", "Missing", longText).size(), 2047u);
}

TEST(IniFile, WritesInPlaceAndLeavesEveryOtherLineAlone) {
    const struct {
        const char* name;
        std::string before, section, key, value, after;
    } cases[] = {
        {"empty file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
        {"replace where the key stands, keeping that line's end",
         "[S]\nA=1\n  k  =  old  \n; note\nB=2\n", "S", "K", "new",
         "[S]\nA=1\nK=new\n; note\nB=2\n"},
        {"missing key after the section's last value, before blanks and the next section",
         "[S]\r\nA=1\r\n; remark\r\n\r\n; about T\r\n[T]\r\nA=9\r\n", "s", "B", "2",
         "[S]\r\nA=1\r\nB=2\r\n; remark\r\n\r\n; about T\r\n[T]\r\nA=9\r\n"},
        {"missing key in a section that is a bare header without line end", "[T]\r\nA=9\r\n[S]",
         "S", "K", "v", "[T]\r\nA=9\r\n[S]\r\nK=v\r\n"},
        {"missing section at the end, set apart by a blank line", "[T]\r\nA=9", "S", "K", "v",
         "[T]\r\nA=9\r\n\r\n[S]\r\nK=v\r\n"},
        {"missing section after a trailing blank line", "[T]\r\nA=9\r\n\r\n", "S", "K", "v",
         "[T]\r\nA=9\r\n\r\n[S]\r\nK=v\r\n"},
        {"a key outside the section is not the one replaced", "K=top\r\n[T]\r\nK=t\r\n", "S", "K",
         "v", "K=top\r\n[T]\r\nK=t\r\n\r\n[S]\r\nK=v\r\n"},
        {"byte order mark kept, header behind it found", "\xEF\xBB\xBF[S]\r\nK=old\r\n", "S", "K",
         "new", "\xEF\xBB\xBF[S]\r\nK=new\r\n"},
        {"value stored as it is, blanks and quotes included", "", "S", "K", " \"x\" ",
         "[S]\r\nK= \"x\" \r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(afterWriting(c.before, c.section, c.key, c.value), c.after) << c.name;
    }
}

// Deleting takes out the key's own line and nothing else; a key that is not there changes nothing,
// even in a file that cannot be written.
TEST(IniFile, DeletesOnlyTheKeysLine) {
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"the line, whatever its case and blanks", "[S]\r\nA=1\r\n  k = v\r\nB=2",
         "[S]\r\nA=1\r\nB=2"},
        {"only in the section asked for", "[T]\nK=t\n[S]\nK=s\n", "[T]\nK=t\n[S]\n"},
        {"not there: nothing changes", "[S]\nA=1\n[T]\nK=t", "[S]\nA=1\n[T]\nK=t"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const std::string path = folder / "p.INI";
        writeFile(path, c.before);
        {
            IniFile ini(path);
            ini.deleteKey("s", "K");
        }
        EXPECT_EQ(readFile(path), c.after) << c.name;
    }
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "[S]\nA=1\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    IniFile ini(path);
    EXPECT_NO_THROW(ini.deleteKey("S", "K"));
    EXPECT_THROW(ini.deleteKey("S", "A"), EIniFileException);
}

// A hand-edited file keeps one kind of line end: the first one in the file decides, and a file
// without any (new, or one line long) gets CR LF.
TEST(IniFile, AddedLinesEndAsTheFileDoes) {
    const struct {
        const char* name;
        std::string before, section, after;
    } cases[] = {
        {"LF file, new key in its section", "[S]\nA=1\n[T]\nB=2\n", "S",
         "[S]\nA=1\nK=v\n[T]\nB=2\n"},
        {"LF file, new section after a last line without end", "[T]\nB=2", "S",
         "[T]\nB=2\n\n[S]\nK=v\n"},
        {"CR LF file, new section", "[T]\r\nB=2\r\n", "S", "[T]\r\nB=2\r\n\r\n[S]\r\nK=v\r\n"},
        {"mixed file whose first line ends in LF", "; by hand\n[S]\r\nA=1", "S",
         "; by hand\n[S]\r\nA=1\nK=v\n"},
        {"LF file behind a byte order mark", "\xEF\xBB\xBF[S]\nA=1\n", "S",
         "\xEF\xBB\xBF[S]\nA=1\nK=v\n"},
        {"new file", "", "S", "[S]\r\nK=v\r\n"},
        {"no line end at all, new key", "[S]", "S", "[S]\r\nK=v\r\n"},
        {"no line end at all, new section", "A=1", "S", "A=1\r\n\r\n[S]\r\nK=v\r\n"},
        // A lone CR ending the file is part of the last value: the end given to that line must
        // not make a CR LF of it.
        {"LF file whose last value ends in CR, new key", "[S]\nz=v\r", "S", "[S]\nz=v\r\r\nK=v\n"},
        {"LF file whose last value ends in CR, new section", "[T]\nz=v\r", "S",
         "[T]\nz=v\r\r\n\n[S]\nK=v\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(afterWriting(c.before, c.section, "K", "v"), c.after) << c.name;
    }
}

TEST(IniFile, ChangesReachTheFileOnlyOnReleaseThroughARename) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "[S]\r\nK=old\r\n");
    ::chmod(path.c_str(), 0640);
    struct stat old {};
    ::stat(path.c_str(), &old);
    {
        IniFile ini(path);
        ini.writeString("S", "K", "new");
        EXPECT_EQ(ini.readString("S", "K", ""), "new");
        EXPECT_EQ(readFile(path), "[S]\r\nK=old\r\n");
        ini.updateFile();
        EXPECT_EQ(readFile(path), "[S]\r\nK=new\r\n");
    }
    struct stat now {};
    ::stat(path.c_str(), &now);
    EXPECT_NE(now.st_ino, old.st_ino) << "written in place instead of renamed over";
    EXPECT_EQ(fileMode(path), 0640u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(IniFile, ReleaseWithoutChangesCreatesNothing) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    {
        const IniFile ini(path);
        EXPECT_EQ(ini.readString("S", "K", "d"), "d");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IniFile, WritesThroughASymbolicLinkAndKeepsTheLink) {
    TempDir folder;
    std::filesystem::create_directory(folder / "real");
    const std::string target = folder / "real/p.INI";
    const std::string link = folder / "p.INI";
    writeFile(target, "[S]\r\nK=old\r\n");
    std::filesystem::create_symlink(target, link);
    {
        IniFile ini(link);
        ini.writeString("S", "K", "new");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[S]\r\nK=new\r\n");
}

TEST(IniFile, FindsTheFileWhateverTheCaseOfItsName) {
    TempDir folder;
    writeFile(folder / "pelliwick.ini", "[S]\r\nK=old\r\n");
    {
        IniFile ini(folder / "pelliwick.INI");
        EXPECT_EQ(ini.readString("S", "K", ""), "old");
        ini.writeString("S", "K", "new");
    }
    EXPECT_EQ(readFile(folder / "pelliwick.ini"), "[S]\r\nK=new\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "pelliwick.INI"));
}

// Every way a write can be refused: the message names the full path and the file stays as it was.
TEST(IniFile, RefusedWritesRaiseAndKeepTheOldContent) {
    const std::string content = "[S]\r\nK=old\r\n";
    const struct {
        const char* name;
        std::string section, key, value;
        unsigned mode;
    } cases[] = {
        {"read-only file, even for root", "S", "K", "new", 0444},
        {"line break in a value", "S", "K", "a\r\nInjected=1", 0644},
        {"line break in a key", "S", "K\nX", "v", 0644},
        {"\"=\" in a key", "S", "A=B", "v", 0644},
        {"\"]\" in a section", "S]x", "K", "v", 0644},
        {"empty key", "S", " ", "v", 0644},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const std::string path = folder / "p.INI";
        writeFile(path, content);
        ::chmod(path.c_str(), c.mode);
        try {
            IniFile ini(path);
            ini.writeString(c.section, c.key, c.value);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EIniFileException& error) {
            EXPECT_EQ(error.message(), "Unable to write to " + path) << c.name;
        }
        EXPECT_EQ(readFile(path), content) << c.name;
    }
}

// The user of a shared install; folder rights do not bind root, so root plays it as nobody.
constexpr uid_t kNobody = 65534;

// Makes the file at `path` the user's own.
void giveToUser(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
}

// Lays out a shared install: `folder` takes no new file from its user, the file at `path` is
// theirs to write.
void shareAsInstall(const std::string& folder, const std::string& path) {
    giveToUser(path);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
}

// Sets S/K to `value` in the file at `path` as the user of a shared install, in a child process,
// and releases the object once `meanwhile` has run here. What the child raised; "" when it saved.
std::string saveAsUser(
    const std::string& path, const std::string& value,
    const std::function<void()>& meanwhile = [] {}) {
    int ready[2];
    int go[2];
    int report[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(report) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        ::close(report[0]);
        std::string message;
        try {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                throw std::runtime_error("cannot become nobody");
            }
            const std::string folder = std::filesystem::path(path).parent_path();
            if (::access(folder.c_str(), X_OK) != 0) {
                throw std::runtime_error(folder + " is out of the user's reach");
            }
            IniFile ini(path);
            ini.writeString("S", "K", value);
            ::close(ready[1]);
            char byte = 0;
            (void)!::read(go[0], &byte, 1);
            ini.updateFile();
        } catch (const std::exception& error) {
            message = error.what();
        }
        (void)!::write(report[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(report[1]);
    char ignored = 0;
    // Returns once the child has its change pending (or has given up).
    (void)!::read(ready[0], &ignored, 1);
    meanwhile();
    ::close(go[1]);
    std::string message;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return message;
}

// A shared install: no temporary file can be made beside the file, so the file is rewritten where
// it stands, shrinking and growing; a file the user has not got cannot be made there at all.
TEST(IniFile, FileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "[S]\r\nK=a value longer than the next one\r\n; end\r\n");
    ::chmod(path.c_str(), 0664);
    shareAsInstall(folder.path(), path);
    struct stat before {};
    ::stat(path.c_str(), &before);
    for (const std::string& value : {std::string("new"), std::string(200, 'x')}) {
        EXPECT_EQ(saveAsUser(path, value), "");
        EXPECT_EQ(readFile(path), "[S]\r\nK=" + value + "\r\n; end\r\n");
    }
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);

    const std::string missing = folder / "missing.INI";
    EXPECT_EQ(saveAsUser(missing, "v"), "Unable to write to " + missing);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename());
    }
    EXPECT_EQ(names, std::vector<std::string>{"p.INI"});
}

// The link given is followed to the shared file and stays a link; a link put in the file's place
// after it was read is not written through, and the save fails.
TEST(IniFile, InPlaceRewriteFollowsOnlyTheLinkItWasGiven) {
    TempDir shared;
    TempDir home;
    ::chmod(home.path().c_str(), 0755);
    const std::string real = shared / "p.INI";
    const std::string link = home / "p.INI";
    const std::string other = home / "other.INI";
    writeFile(real, "[S]\r\nK=old\r\n");
    writeFile(other, "[S]\r\nK=other\r\n");
    std::filesystem::create_symlink(real, link);
    giveToUser(other);
    shareAsInstall(shared.path(), real);

    EXPECT_EQ(saveAsUser(link, "new"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real), "[S]\r\nK=new\r\n");

    auto swapInLink = [&] {
        ::chmod(shared.path().c_str(), 0755);
        std::filesystem::remove(real);
        std::filesystem::create_symlink(other, real);
        ::chmod(shared.path().c_str(), 0555);
    };
    EXPECT_EQ(saveAsUser(real, "newer", swapInLink), "Unable to write to " + real);
    EXPECT_TRUE(std::filesystem::is_symlink(real));
    EXPECT_EQ(readFile(other), "[S]\r\nK=other\r\n");
}

TEST(IniFile, FileTurnedReadOnlyBeforeReleaseKeepsItsContent) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "[S]\r\nK=old\r\n");
    IniFile ini(path);
    ini.writeString("S", "K", "new");
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(ini.updateFile(), EIniFileException);
    EXPECT_EQ(readFile(path), "[S]\r\nK=old\r\n");
}

TEST(IniFile, SomethingThatIsNoFileIsNeverReplaced) {
    TempDir folder;
    std::filesystem::create_directory(folder / "p.INI");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.INI");
    for (const std::string name : {"p.INI", "dangling.INI", "missing/p.INI"}) {
        IniFile ini(folder / name);
        EXPECT_EQ(ini.readString("S", "K", "d"), "d") << name;
        EXPECT_THROW(ini.writeString("S", "K", "v"), EIniFileException) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "p.INI"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "dangling.INI"));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
}

// The limit holds both ways: a file past it is neither read nor replaced, and no write makes one,
// since such a file could never be read back. A file at the limit is still ours.
TEST(IniFile, NoFilePastTheSizeLimitIsReadOrMade) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    const std::string head = "[S]\r\nK=v\r\n;";
    const std::string atLimit = head + std::string(kIniFileMaxSize - head.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(atLimit.size(), kIniFileMaxSize);

    writeFile(path, atLimit);
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("S", "K", "d"), "v");
        ini.writeString("S", "K", "w");
        EXPECT_THROW(ini.writeString("S", "K", "ww"), EIniFileException);
        EXPECT_THROW(ini.writeString("S", "New", ""), EIniFileException);
        EXPECT_EQ(ini.readString("S", "K", "d"), "w");
    }
    EXPECT_EQ(readFile(path), "[S]\r\nK=w" + atLimit.substr(8));

    const std::string pastLimit = atLimit + "\n";
    writeFile(path, pastLimit);
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("S", "K", "d"), "d");
        EXPECT_THROW(ini.writeString("S", "K", "w"), EIniFileException);
    }
    EXPECT_EQ(readFile(path), pastLimit);

    TempDir empty;
    {
        IniFile ini(empty / "p.INI");
        EXPECT_THROW(ini.writeString("S", "K", std::string(kIniFileMaxSize, 'v')),
                     EIniFileException);
    }
    EXPECT_FALSE(std::filesystem::exists(empty / "p.INI"));
}

// Replaced values leave their old text behind in the object until it makes room; many large
// changes in one object must still write every line, and only the latest values.
TEST(IniFile, ManyLargeChangesKeepEveryLineInPlace) {
    TempDir folder;
    const std::string path = folder / "p.INI";
    writeFile(path, "; top\n[S]\nA=1\nK=old\n[T]\nB=2");
    const std::string big(kIniFileMaxSize / 3, 'b');
    {
        IniFile ini(path);
        for (char c = 'a'; c <= 'h'; ++c) {
            ini.writeString("S", "K", std::string(kIniFileMaxSize / 3, c));
            ini.writeString("T", "C", std::string(1, c));
        }
        ini.writeString("S", "K", "last");
        ini.writeString("U", "D", big);
        EXPECT_EQ(ini.readString("S", "A", ""), "1");
        EXPECT_EQ(ini.readString("T", "B", ""), "2");
    }
    EXPECT_EQ(readFile(path), "; top\n[S]\nA=1\nK=last\n[T]\nB=2\nC=h\n\n[U]\nD=" + big + "\n");
}

}  // namespace
}  // namespace pelliwick
