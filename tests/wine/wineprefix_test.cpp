/*
 * Checks how a Wine prefix is chosen from the environment and how Windows paths are turned into
 * host paths inside it. The first tests pass a WineEnvironment through fromEnvironment and look at
 * the root or the refusal. The mapping tests build a WinePrefix straight from a root folder, laid
 * out afresh in a temporary folder, and compare what hostPath and driveFolder return. An empty
 * string stands for "no place" throughout.
 */
#include "wine/wineprefix.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

namespace pelliwick {
namespace {

using test::TempDir;

// An absolute winePrefix wins over home and loses its trailing slashes. With none set, the root is
// home plus /.wine, provided home is absolute. A refusal needs a value that is set but relative:
// two empty strings give an empty root that is not refused.
TEST(WinePrefixTest, WhereThePrefixLies) {
    struct Case {
        WineEnvironment environment;
        std::string root;
        bool refused;
    };
    const Case cases[] = {
        {{"/opt/games-prefix", "/home/ann"}, "/opt/games-prefix", false},
        {{"/opt/games-prefix//", "/home/ann"}, "/opt/games-prefix", false},
        // Relative, as Wine refuses it: no prefix at all, not ~/.wine.
        {{"games-prefix", "/home/ann"}, "", true},
        {{"./games-prefix", "/home/ann"}, "", true},
        {{"~/games-prefix", "/home/ann"}, "", true},
        {{"", "/home/ann/"}, "/home/ann/.wine", false},
        {{"", "relative-home"}, "", false},
        {{"", ""}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.winePrefix + " | " + c.environment.home);
        const WinePrefix prefix = WinePrefix::fromEnvironment(c.environment);
        EXPECT_EQ(prefix.root(), c.root);
        EXPECT_EQ(prefix.refused(), c.refused);
        if (c.refused) {
            EXPECT_NE(prefix.refusal().find("WINEPREFIX"), std::string::npos) << prefix.refusal();
            EXPECT_NE(prefix.refusal().find(c.environment.winePrefix), std::string::npos)
                << prefix.refusal();
        }
    }
}

// Only asks for some home, as its value depends on the machine running the test.
TEST(WinePrefixTest, ProcessEnvironmentAlwaysKnowsAHome) {
    EXPECT_FALSE(processWineEnvironment().home.empty());
}

class WinePrefixMappingTest : public ::testing::Test {
protected:
    // The mixed case of these folders matters: the lookups spell them differently and expect the
    // spelling on disk back.
    void SetUp() override {
        test::layOutWinePrefix(tmp, "prefix", "other-disk");
        tmp.folder("prefix/drive_c/UT2003/System");
        tmp.folder("prefix/drive_c/Program Files");
        tmp.folder("other-disk/Games/ut2003");
        tmp.link("prefix/dosdevices/z:", "/");
    }
    TempDir tmp;
    std::string root() const { return tmp / "prefix"; }
};

TEST_F(WinePrefixMappingTest, MapsDrivesAndResolvesTheRestIgnoringCase) {
    const WinePrefix prefix(root());
    const std::string c = root() + "/drive_c";
    const std::string d = tmp / "other-disk";
    struct Case {
        std::string windows;
        std::string host;
    };
    // A trailing separator is kept and none is added: "C:" gives drive_c, "C:\" gives drive_c with
    // a slash.
    const Case cases[] = {
        {"C:\\UT2003\\", c + "/UT2003/"},
        {"c:\\ut2003\\SYSTEM", c + "/UT2003/System"},
        {"C:\\UT2003\\New Folder\\", c + "/UT2003/New Folder/"},  // new parts stay as spelled
        {"C:\\\\UT2003\\\\\\System", c + "/UT2003/System"},
        {"C:/UT2003/System/", c + "/UT2003/System/"},
        {"C:\\..\\..\\..\\UT2003", c + "/UT2003"},  // never above the drive's root
        {"C:\\Program Files\\.\\x\\..\\", c + "/Program Files/"},
        {"C:", c},
        {"C:\\", c + "/"},
        {"c:UT2003", c + "/UT2003"},
        {"D:\\GAMES\\UT2003\\", d + "/Games/ut2003/"},
        {"Z:\\tmp", "/tmp"},
        {"Q:\\Games", root() + "/dosdevices/q:/Games"},  // no such drive: nothing exists there
    };
    for (const auto& c2 : cases) {
        EXPECT_EQ(prefix.hostPath(c2.windows), c2.host) << c2.windows;
    }
}

// In turn: nothing, a bare name, a rooted path without a drive, a network share, a digit for a
// drive and a quote before the letter.
TEST_F(WinePrefixMappingTest, TextsWithoutADriveHaveNoPlace) {
    const WinePrefix prefix(root());
    for (const char* text : {"", "UT2003.exe", "\\UT2003\\System", "\\\\server\\share\\UT2003",
                             "1:\\UT2003", "\"C:\\UT2003\\"}) {
        EXPECT_EQ(prefix.hostPath(text), "") << text;
    }
}

// No dosdevices link is made here, so drive C has to come from the drive_c folder itself.
TEST(WinePrefixDriveTest, DriveCWithoutALinkIsDriveC) {
    TempDir tmp;
    tmp.folder("prefix/drive_c/UT2003");
    const WinePrefix prefix(tmp / "prefix");
    EXPECT_EQ(prefix.driveFolder('C'), tmp / "prefix/drive_c/");
    EXPECT_EQ(prefix.hostPath("c:\\ut2003"), tmp / "prefix/drive_c/UT2003");
}

TEST(WinePrefixDriveTest, NoPrefixMapsNothing) {
    // Braces are needed: with parentheses this would declare a function instead of a prefix with
    // an empty root.
    const WinePrefix prefix{std::string()};
    EXPECT_EQ(prefix.driveFolder('c'), "");
    EXPECT_EQ(prefix.hostPath("C:\\UT2003\\"), "");
}

}  // namespace
}  // namespace pelliwick
