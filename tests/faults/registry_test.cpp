// A registry file cut short anywhere (a crash while Wine wrote it, a full disk): the game's key
// reads as its whole value or as missing, never as a shorter value that would send discovery to a
// wrong folder, and never raises anything but the data-type error.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "faults/faultsupport.h"
#include "platform/exceptions.h"
#include "platform/wineregistry.h"

namespace pelliwick::test {
namespace {

const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const std::string kKeyLine =
    "[Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open\\\\command] 1797359440\n#time=1d9b\n";

TEST(RegistryCutShort, EveryCutGivesTheWholeValueOrNothing) {
    struct Case {
        const char* form;
        std::string valueLines;
        std::string value;
    };
    const Case cases[] = {
        {"string", "@=\"C:\\\\UT2003\\\\System\\\\UT2003.exe %1\"\n",
         "C:\\UT2003\\System\\UT2003.exe %1"},
        {"expandable string", "@=str(2):\"C:\\\\UT2003\\\\System\\\\UT2003.exe\"\n",
         "C:\\UT2003\\System\\UT2003.exe"},
        {"UTF-16 over two lines",
         "@=hex(2):43,00,3a,00,5c,00,55,00,54,00,32,00,30,00,30,00,33,00,5c,00,\\\n"
         "  53,00,79,00,73,00,00,00\n",
         "C:\\UT2003\\Sys"},
    };
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "prefix").c_str(), 0755), 0);
    const std::string userReg = dir / "prefix/user.reg";
    const std::string keyName = "\\UT2003.Map\\Shell\\open\\command";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string whole = kHeader + kKeyLine + c.valueLines + "\n[Other] 1\n@=\"x\"\n";
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            writeFile(userReg, whole.substr(0, cut));
            std::optional<std::string> value;
            ASSERT_NO_THROW(value = readClassesRootDefault(WinePrefix(dir / "prefix"), keyName))
                << "cut at " << cut;
            if (value) {
                EXPECT_EQ(*value, c.value) << "cut at " << cut;
            }
        }
        writeFile(userReg, whole);
        EXPECT_EQ(readClassesRootDefault(WinePrefix(dir / "prefix"), keyName), c.value);
    }
}

}  // namespace
}  // namespace pelliwick::test
