// What pelliwick-convert says when a run cannot go as asked, run as a real process: each message
// names what is wrong in its own words, with paths as they stand on disk, the settings file when
// the value came from it, and the system's reason when there is one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/nametemplate.h"
#include "support/bitmapbuilder.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace pelliwick::test {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// A game with one screenshot, a destination, and the program in a folder of its own where the
// window's settings file may stand beside it. Everything can be read by any user, for the runs
// that drop root's rights.
class CliMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(programPath())) << "build pelliwick-convert";
        fs::permissions(m_root.path(), kOpen);
        fs::create_directories(m_system);
        fs::create_directories(m_dest);
        fs::create_directories(m_root / "bin");
        copyProgram(builtProgramPath(), m_program);
        fs::permissions(m_program, kOpen);
        writeFile(m_system + "Shot0001.bmp", tinyBitmap(5, 3));
        m_environment.useHome(m_root.folder("home"));
    }

    ProgramResult run(const std::vector<std::string>& args, const std::string& settings = "") {
        if (settings.empty()) {
            fs::remove(m_settings);
        } else {
            writeFile(m_settings, "[pelliwick Settings]\r\n" + settings);
        }
        return runProgram(args, false, m_program);
    }

    bool untouched() const {
        return entryNames(m_system) == std::set<std::string>{"Shot0001.bmp"} &&
               entryNames(m_dest).empty();
    }

    TempDir m_root;
    std::string m_game = m_root / "UT2003";
    std::string m_system = m_root / "UT2003/System/";
    std::string m_dest = m_root / "Shots";
    std::string m_program = m_root / "bin/pelliwick-convert";
    std::string m_settings = m_root / "bin/pelliwick.INI";
    ScopedEnvironment m_environment;
};

TEST_F(CliMessages, EachProblemSaysWhatIsWrongAndTouchesNothing) {
    const std::string shot = m_system + "Shot0001.bmp";
    const std::string savedIn = " (saved in " + m_settings + ")";
    const std::string game = "UT Dir=" + m_game + "/\r\n";
    fs::create_directories(m_root / "NoSystem");
    const struct {
        std::string settings;
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {"",
         {"-m", "dest", "-d", shot, m_game},
         "destination folder '" + shot + "' is a file, not a folder"},
        {"",
         {"-m", "move", "--dest=" + shot, m_game},
         "destination folder '" + shot + "' is a file, not a folder"},
        // Named as on disk, whatever the spelling given.
        {"",
         {m_root / "nosystem"},
         "there is no 'system' folder in '" + m_root / "NoSystem" +
             "', so it holds no screenshots"},
        {"",
         {"-m", "dest", "-d", m_root / "shots/new", m_game},
         "destination folder '" + m_root / "Shots/new" + "' does not exist"},
        // What the window keeps after a start that found no game.
        {"UT Dir=/\r\nScreen Shot Dir=/ScreenShots/\r\n",
         {},
         "no game chosen yet: the game folder saved in " + m_settings +
             " is '/'; name one as GAME_DIR (--list-games shows the games found)"},
        {"UT Dir=" + m_root / "Gone/" + "\r\n",
         {"-q"},
         "game folder '" + m_root / "Gone/" + "'" + savedIn + " does not exist"},
        {"UT Dir=" + m_system + "\r\n",
         {"-m", "here"},
         "there is no 'system' folder in '" + m_system + "'" + savedIn + "; the folder above, '" +
             m_game + "', looks like the game folder"},
        {game + "Screen Shot Dir=" + m_root / "Gone/" + "\r\nConvertMode=1\r\n",
         {},
         "destination folder '" + m_root / "Gone/" + "'" + savedIn + " does not exist"},
        {game + "Screen Shot Dir=" + shot + "\r\n",
         {"-m", "move"},
         "destination folder '" + shot + "'" + savedIn + " is a file, not a folder"},
        {game + "Screen Shot Dir=" + m_system + "\r\nConvertMode=2\r\n",
         {},
         "Cannot move screenshots into the folder they are taken from (" + m_system +
             "); that destination folder is saved in " + m_settings},
        {"",
         {"--format", "png", "--quality", "80", m_game},
         "--quality 80 does not go with PNG, which is lossless and takes no quality"},
        {game + "Format=png\r\n",
         {"--quality=80"},
         "--quality 80 does not go with PNG" + savedIn +
             ", which is lossless and takes no quality"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const ProgramResult r = run(c.args, c.settings);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pelliwick-convert: " + c.said + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(untouched());
    }
}

// Mode here leaves each JPEG beside its screenshot: a destination given is said to go unused, and
// the run goes on.
TEST_F(CliMessages, ADestinationGivenInModeHereIsSaidToGoUnused) {
    const std::string warning =
        "pelliwick-convert: warning: -d '" + m_dest + "' is not used in mode here";
    const struct {
        std::string settings;
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {"",
         {"-d", m_root / "shots", m_game},
         warning + ", which leaves each JPEG beside its screenshot"},
        {"ConvertMode=0\r\n",
         {"-d", m_dest, m_game},
         warning + " (saved in " + m_settings + "), which leaves each JPEG beside its screenshot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        writeFile(m_system + "Shot0001.bmp", tinyBitmap(5, 3));
        const ProgramResult r = run(c.args, c.settings);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("\n" + c.said + "\nConverting 1 of 1 files.\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(entryNames(m_system), std::set<std::string>{"Shot0001.jpg"});
        EXPECT_TRUE(entryNames(m_dest).empty());
        fs::remove(m_system + "Shot0001.jpg");
    }
    // Left out with -q, as every note is.
    writeFile(m_system + "Shot0001.bmp", tinyBitmap(5, 3));
    EXPECT_EQ(run({"-q", "-d", m_dest, m_game}).err, "");
}

// A template that could lead out of the destination, or makes no name, is refused before anything
// is touched, with the sentence the core refuses it with, in each mode that uses it; given on the
// command line or saved, for a run, a dry run and a watch (which the user unit then does not
// restart). Nothing under the test's folder changes, not even a time.
TEST_F(CliMessages, ABadTemplateIsRefusedBeforeAnythingIsTouched) {
    const std::string game = "UT Dir=" + m_game + "/\r\nScreen Shot Dir=" + m_dest + "/\r\n";
    const struct {
        std::string settings;
        std::vector<std::string> args;
        std::string text;   // the template refused
        std::string after;  // said after the sentence
    } cases[] = {
        {"", {"-m", "dest", "-d", m_dest, "--template", "../out/%Y", m_game}, "../out/%Y", ""},
        {"", {"-m", "move", "-d", m_dest, "--template=/tmp/x/%Y", m_game}, "/tmp/x/%Y", ""},
        {"", {"-m", "dest", "-d", m_dest, "--template", "a/../../%Y", m_game}, "a/../../%Y", ""},
        {"",
         {"--dry-run", "-mdest", "-d", m_dest, "--template", "../out/%Y", m_game},
         "../out/%Y",
         ""},
        {"", {"-m", "move", "-d", m_dest, "--template", "{game}//%Y", m_game}, "{game}//%Y", ""},
        {"", {"-m", "dest", "-d", m_dest, "--template", "%Y/", m_game}, "%Y/", ""},
        {"",
         {"-m", "dest", "-d", m_dest, "--template", std::string(230, 'x'), m_game},
         std::string(230, 'x'),
         ""},
        {"", {"--watch", "-m", "dest", "-d", m_dest, "--template", "../%Y", m_game}, "../%Y", ""},
        {game + "ConvertMode=1\r\nTemplate=a/../../%Y\r\n",
         {},
         "a/../../%Y",
         "; that template is saved in " + m_settings},
        {game + "ConvertMode=2\r\nTemplate=/srv/%Y\r\n",
         {"--dry-run"},
         "/srv/%Y",
         "; that template is saved in " + m_settings},
        {game + "ConvertMode=0\r\nTemplate=../%Y\r\n",
         {"-m", "dest"},
         "../%Y",
         "; that template is saved in " + m_settings},
        {game + "ConvertMode=1\r\nTemplate=../%Y\r\n",
         {"--watch"},
         "../%Y",
         "; that template is saved in " + m_settings},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refusal = nameTemplateRefusal(c.text);
        ASSERT_TRUE(refusal.has_value()) << c.text;
        SCOPED_TRACE(*refusal);
        fs::remove(m_settings);
        if (!c.settings.empty()) {
            writeFile(m_settings, "[pelliwick Settings]\r\n" + c.settings);
        }
        const std::string before = treeListing(m_root.path());
        const ProgramResult r = runProgram(c.args, false, m_program);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pelliwick-convert: " + *refusal + c.after + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(treeListing(m_root.path()), before);
    }
    // The sentences themselves, as the user reads them.
    EXPECT_EQ(nameTemplateRefusal("../out/%Y"),
              "The name template holds \"..\", which would lead out of the destination folder");
    EXPECT_EQ(nameTemplateRefusal("a/../../%Y"),
              "The name template holds \"..\", which would lead out of the destination folder");
    EXPECT_EQ(nameTemplateRefusal("/tmp/x/%Y"),
              "The name template starts with \"/\", but it names a place under the destination "
              "folder");
}

// Mode here uses no template, and only mode dest keeps the originals: either given where it is not
// used is said to go unused, as -d is, and the run goes on (the template unchecked, as an unused
// -d is). A template names each result instead of -r, which is said to go unused with it. What the
// settings file holds is the window's to keep whatever the mode, and an option turning a choice
// off says nothing.
TEST_F(CliMessages, ATemplateOrKeptOriginalsTheModeDoesNotUseAreSaidToGoUnused) {
    const std::string savedIn = " (saved in " + m_settings + ")";
    const std::string game = "UT Dir=" + m_game + "/\r\n";
    const struct {
        std::string settings;
        std::vector<std::string> args;
        std::string said;  // empty: no warning
    } cases[] = {
        {"",
         {"--template", "../x/%Y", m_game},
         "--template '../x/%Y' is not used in mode here, which leaves each JPEG beside its "
         "screenshot"},
        {"ConvertMode=0\r\nFormat=webp\r\n",
         {"--template", "{game}/%Y", m_game},
         "--template '{game}/%Y' is not used in mode here" + savedIn +
             ", which leaves each WebP beside its screenshot"},
        {"",
         {"-m", "here", "--keep-original", m_game},
         "--keep-original is not used in mode here, only in mode dest, which keeps each "
         "screenshot beside its result"},
        {"",
         {"-m", "move", "-d", m_dest, "--keep-original", m_game},
         "--keep-original is not used in mode move, which moves each screenshot itself"},
        {game + "Screen Shot Dir=" + m_dest + "/\r\nConvertMode=2\r\n",
         {"--keep-original"},
         "--keep-original is not used in mode move" + savedIn +
             ", which moves each screenshot itself"},
        {"",
         {"-m", "dest", "-d", m_dest, "-r", "--template", "{name}", m_game},
         "-r is not used while the name template '{name}' names each result"},
        {game + "Screen Shot Dir=" + m_dest + "/\r\nConvertMode=1\r\nTemplate={game}/{name}\r\n",
         {"--rename"},
         "-r is not used while the name template '{game}/{name}'" + savedIn + " names each result"},
        // Nothing to say.
        {game + "ConvertMode=0\r\nTemplate=../x\r\nKeepOriginal=1\r\nDTRename=1\r\n", {}, ""},
        {"", {"-m", "here", "--no-template", "--no-keep-original", m_game}, ""},
        {"", {"-m", "move", "-d", m_dest, "--no-keep-original", "-r", m_game}, ""},
        {"", {"-m", "dest", "-d", m_dest, "--keep-original", "--no-rename", m_game}, ""},
        {"", {"-m", "dest", "-d", m_dest, "--template", "{name}", "--no-rename", m_game}, ""},
    };
    for (const auto& c : cases) {
        std::string shown = c.settings;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        SCOPED_TRACE(shown);
        fs::remove_all(m_dest);
        fs::create_directories(m_dest);
        for (const std::string& name : entryNames(m_system)) {
            fs::remove(m_system + name);
        }
        writeFile(m_system + "Shot0001.bmp", tinyBitmap(5, 3));
        const ProgramResult r = run(c.args, c.settings);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("\npelliwick-convert: warning: " + c.said + "\n"),
                      std::string::npos)
                << r.err;
        }
    }
    // Left out with -q, as every note is.
    writeFile(m_system + "Shot0001.bmp", tinyBitmap(5, 3));
    EXPECT_EQ(run({"-q", "--template", "{name}", "--keep-original", m_game}).err, "");
}

// A folder made unwritable, each way this machine allows, with the reason the system gives.
struct Unwritable {
    std::string how;
    std::string reason;
    std::function<ProgramResult(const std::vector<std::string>&)> run;
};

bool succeeds(const std::string& program, const std::vector<std::string>& args) {
    return runProgram(args, false, program).status == 0;
}

// A read-only file system mounted over `folder` in a namespace of the run's own (as root, or
// where user namespaces are allowed); the folder's rights taken away, or the run made as a user
// who has none there (only root passes the rights by).
std::vector<Unwritable> waysToMakeUnwritable(const std::string& folder,
                                             const std::string& program) {
    std::vector<Unwritable> ways;
    const std::string mountReadOnly =
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
    if (succeeds("/usr/bin/unshare",
                 {"-rm", "--", "/bin/sh", "-c", mountReadOnly, "sh", folder, "/bin/true"})) {
        ways.push_back({"read-only mount", std::strerror(EROFS), [=](const auto& args) {
                            std::vector<std::string> all{"-rm",         "--", "/bin/sh", "-c",
                                                         mountReadOnly, "sh", folder,    program};
                            all.insert(all.end(), args.begin(), args.end());
                            return runProgram(all, false, "/usr/bin/unshare");
                        }});
    }
    if (geteuid() != 0) {
        ways.push_back({"no write right", std::strerror(EACCES), [=](const auto& args) {
                            fs::permissions(folder,
                                            fs::perms::owner_write | fs::perms::group_write |
                                                fs::perms::others_write,
                                            fs::perm_options::remove);
                            ProgramResult r = runProgram(args, false, program);
                            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
                            return r;
                        }});
    } else if (succeeds("/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/true"})) {
        ways.push_back({"another user", std::strerror(EACCES), [=](const auto& args) {
                            std::vector<std::string> all{"--reuid=65534", "--regid=65534",
                                                         "--clear-groups", "--", program};
                            all.insert(all.end(), args.begin(), args.end());
                            return runProgram(all, false, "/usr/bin/setpriv");
                        }});
    }
    return ways;
}

// Tried the way the run writes there, once, before the first screenshot: not "Cannot create
// file" for each.
TEST_F(CliMessages, AnUnwritableDestinationIsSaidOnceBeforeAnything) {
    const std::vector<Unwritable> ways = waysToMakeUnwritable(m_dest, m_program);
    if (ways.empty()) {
        GTEST_SKIP() << "no way to make a folder unwritable here (no user namespaces, no setpriv)";
    }
    writeFile(m_system + "Shot0002.bmp", tinyBitmap(5, 3));
    for (const Unwritable& way : ways) {
        for (const char* mode : {"dest", "move"}) {
            SCOPED_TRACE(way.how + ", " + mode);
            const ProgramResult r = way.run({"-m", mode, "-d", m_dest, m_game});
            EXPECT_EQ(r.status, 1);
            const std::string said = "pelliwick-convert: cannot write in the destination folder '" +
                                     m_dest + "': " + way.reason + "; nothing was touched\n";
            ASSERT_GE(r.err.size(), said.size());
            EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said) << r.err;
            EXPECT_EQ(r.err.find("Convert"), std::string::npos) << r.err;
            EXPECT_EQ(entryNames(m_system),
                      (std::set<std::string>{"Shot0001.bmp", "Shot0002.bmp"}));
            EXPECT_TRUE(entryNames(m_dest).empty());
        }
    }
}

// A screenshot that fails or stays for a reason of the system's says it, once.
TEST_F(CliMessages, FailuresEndWithTheSystemsReason) {
    const std::vector<Unwritable> ways = waysToMakeUnwritable(m_system, m_program);
    if (ways.empty()) {
        GTEST_SKIP() << "no way to make a folder unwritable here (no user namespaces, no setpriv)";
    }
    const std::string shot = m_system + "Shot0001.bmp";
    // Open to every user: only the game's folder is in the way.
    fs::permissions(m_dest, fs::perms::all);
    for (const Unwritable& way : ways) {
        SCOPED_TRACE(way.how);
        ProgramResult r = way.run({"-m", "here", m_game});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\npelliwick-convert: " + shot + ": Cannot create file " + m_system +
                             "Shot0001.jpg: " + way.reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(untouched());

        r = way.run({"-m", "dest", "-d", m_dest, m_game});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\npelliwick-convert: " + shot + ": kept: Cannot delete " + shot +
                             ": " + way.reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(entryNames(m_dest), std::set<std::string>{"Shot0001.jpg"});
        fs::remove(m_dest + "/Shot0001.jpg");
    }
}

}  // namespace
}  // namespace pelliwick::test
