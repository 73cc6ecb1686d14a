// A registry file cut short anywhere (a crash while Wine wrote it, a full disk): the game's key
// reads as its whole value or as missing, never as a shorter value that would send discovery to a
// wrong folder, and never raises anything but the data-type error. And files of any size: a real
// one, however large, reads whole in little memory; one past the limits reads as missing at once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "base/exceptions.h"
#include "faults/faultsupport.h"
#include "wine/wineregistry.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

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

// A well-used prefix: 150,000 keys of classes, each with a string and a wrapped binary value.
std::string largeRegistry() {
    std::string keys = kHeader;
    char name[96];
    for (int i = 0; i < 150000; ++i) {
        std::snprintf(name, sizeof name,
                      "[Software\\\\Classes\\\\CLSID\\\\{%08X-0000-0000-C000-%012X}",
                      static_cast<unsigned>(i), static_cast<unsigned>(i * 7));
        keys +=
            std::string(name) +
            "\\\\InprocServer32] 1797359440\n#time=1d9b3c6f1e2a4b0\n"
            "@=\"C:\\\\windows\\\\system32\\\\ole32.dll\"\n\"ThreadingModel\"=\"Both\"\n"
            "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
            "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,\\\n"
            "  30,31,32,33,34,35,36,37\n\n";
    }
    return keys + kKeyLine + "@=\"C:\\\\UT2003\\\\System\\\\UT2003.exe %1\"\n";
}

TEST(RegistryLimits, RealFilesReadWholeAndOthersAsMissingInBoundedMemory) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "prefix").c_str(), 0755), 0);
    const std::string userReg = dir / "prefix/user.reg";
    const std::string systemReg = dir / "prefix/system.reg";
    auto readKey = [&] {
        return readClassesRootDefault(WinePrefix(dir / "prefix"),
                                      "\\UT2003.Map\\Shell\\open\\command")
            .value_or("(missing)");
    };
    const std::string machine = "C:\\Machine\\UT2003.exe %1";
    writeFile(systemReg, kHeader + kKeyLine + "@=\"C:\\\\Machine\\\\UT2003.exe %1\"\n");
    const ChildResult baseline = runInChild(readKey);
    ASSERT_TRUE(baseline.finished);
    ASSERT_EQ(baseline.report, machine);

    const struct {
        const char* what;
        std::function<void()> make;
        std::string value;
    } cases[] = {
        {"user.reg of a well-used prefix, the key last",
         [&] {
             const std::string content = largeRegistry();
             ASSERT_GT(content.size(), 40u << 20);
             writeFile(userReg, content);
         },
         "C:\\UT2003\\System\\UT2003.exe %1"},
        // Lines of zeros within the line limit all the way: only the size limit stops the reading.
        {"user.reg past the size limit, the key first",
         [&] {
             writeFile(userReg, kHeader + kKeyLine + "@=\"C:\\\\User\"\n");
             ASSERT_EQ(truncate(userReg.c_str(), static_cast<off_t>(kRegistryFileMaxSize + 1)), 0);
             std::fstream file(userReg, std::ios::in | std::ios::out | std::ios::binary);
             for (std::uint64_t at = 1 << 20; at <= kRegistryFileMaxSize; at += 1 << 20) {
                 file.seekp(static_cast<std::streamoff>(at));
                 file.put('\n');
             }
             ASSERT_TRUE(file.good());
         },
         machine},
        {"user.reg that is one endless line",
         [&] {
             writeFile(userReg, kHeader + "[");
             ASSERT_EQ(truncate(userReg.c_str(), static_cast<off_t>(kRegistryFileMaxSize)), 0);
         },
         machine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const ChildResult result = runInChild(readKey);
        ASSERT_TRUE(result.finished) << "crashed or hung";
        EXPECT_EQ(result.report, c.value);
        if (!kUnderAddressSanitizer) {
            EXPECT_LT(result.peakGrowthKb - baseline.peakGrowthKb, 8 * 1024);
        }
    }
}

}  // namespace
}  // namespace pelliwick::test
