/*
 * Checks the reading of default values from Wine's text registry files, from single escapes up to
 * lookups across a whole prefix. RegistryFileTest writes one file and reads one key from it with
 * readRegistryFileDefault. ClassesRootTest puts user.reg and system.reg into a prefix and goes
 * through readClassesRootDefault, or readClassesRootDefaults for several keys, where the user's
 * file comes before the machine's. The tests keep three outcomes apart: no such key, a key without
 * a usable default value, and a default value of the wrong type.
 */
#include "wine/wineregistry.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "support/wineprefixfixture.h"
#include "base/exceptions.h"

namespace pelliwick {
namespace {

using test::kUt2003CommandKey;
using test::TempDir;
using test::wineKey;
using test::wineRegistry;

// Single backslashes, as a caller names the key. In the file text the separators are doubled,
// which is why the keys given to wineKey look different.
const std::string kKeyName = "Software\\Classes\\UT2003.Map\\Shell\\open\\command";
// The same key seen from Software\Classes. The lookups take it with or without the leading
// backslash.
const std::string kKeyPath = "\\UT2003.Map\\Shell\\open\\command";

TEST(RegistryTextTest, UndoesWinesEscapes) {
    struct Case {
        std::string escaped;
        std::string text;
    };
    // Octal 101 is 65, the letter A, so \1012 gives A and leaves the 2. \x41425 takes 4142 as one
    // unit, which is three bytes in UTF-8, and leaves the 5; the expected literal is split there
    // because C++ would otherwise read the 5 into its own hex escape. An unknown escape loses just
    // its backslash, as does \x with no hex digit after it, while a backslash at the very end
    // stays.
    const Case cases[] = {
        {"C:\\\\UT2003\\\\", "C:\\UT2003\\"},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"\\a\\b\\t\\n\\v\\f\\r\\e", "\a\b\t\n\v\f\r\x1b"},
        {"\\101\\1012", "AA2"},  // octal takes at most three digits
        {"\\x41\\x4a", "AJ"},
        {"\\x00e9t\\xe9", "\xc3\xa9t\xc3\xa9"},
        {"\\x41425",
         "\xe4\x85\x82"
         "5"},                                   // at most four hex digits: one UTF-16 unit
        {"\\xd83d\\xde00", "\xf0\x9f\x98\x80"},  // a surrogate pair is one character
        {"\\xd83dX\\xde00", "\xef\xbf\xbdX\xef\xbf\xbd"},  // lone halves are replaced
        {"caf\xc3\xa9", "caf\xc3\xa9"},                    // UTF-8 bytes as they stand
        {"\\q\\[\\]\\xg", "q[]xg"},
        {"end\\", "end\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unescapeRegistryText(c.escaped), c.text) << c.escaped;
    }
}

class RegistryFileTest : public ::testing::Test {
protected:
    // The loops call this once for each case with the same file name, so new content has to
    // replace the old.
    std::string file(const std::string& content) const { return tmp.write("system.reg", content); }
    RegistryDefault read(const std::string& content) const {
        return readRegistryFileDefault(file(content), kKeyName);
    }
    TempDir tmp;
};

TEST_F(RegistryFileTest, DefaultValueOfEachStringForm) {
    struct Case {
        std::string line;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"@=\"D:\\\\Games\\\\UT2003\\\\System\\\\UT2003.exe %1\"",
         "D:\\Games\\UT2003\\System\\UT2003.exe %1"},
        {"@=str:\"C:\\\\UT2003\"", "C:\\UT2003"},
        {"@=str(2):\"%ProgramFiles%\\\\UT2003\"", "%ProgramFiles%\\UT2003"},  // no expansion
        {"@=hex(2):43,00,3a,00,5c,00,\\\n  55,00,54,00,00,00", "C:\\UT"},
        {"@=hex(1):41,00,42,00", "AB"},
        {"@=hex(1):", ""},
        {"@=\"\"", ""},
        {"@=\"a\\0b\"", "a"},  // a string ends at its first NUL
        // Malformed lines read as no value.
        {"@=\"no closing quote", std::nullopt},
        {"@=\"x\" trailing", std::nullopt},
        {"@=hex(2):4", std::nullopt},
        {"@=hex(2):41;00", std::nullopt},
        {"@=bogus", std::nullopt},
    };
    for (const auto& c : cases) {
        // The second key has a default of its own, so a reader that ran on past a malformed line
        // would return x instead of no value.
        const std::string content = wineRegistry(wineKey(kUt2003CommandKey, c.line) +
                                                 wineKey("Software\\\\Classes\\\\.txt", "@=\"x\""));
        const RegistryDefault result = read(content);
        EXPECT_TRUE(result.keyFound) << c.line;
        EXPECT_EQ(result.value, c.value) << c.line;
    }
}

// The type number decides, not the notation: str(7) and hex(7) raise although str(2) and hex(2)
// are read as strings. This differs from a malformed line, which quietly gives no value.
TEST_F(RegistryFileTest, OtherTypesRaiseTheDataTypeError) {
    for (const char* line : {"@=dword:00000001", "@=hex:01,02", "@=str(7):\"a\"", "@=hex(7):41,00",
                             "@=hex(b):01,00,00,00,00,00,00,00", "@=hex(0):"}) {
        const std::string path = file(wineRegistry(wineKey(kUt2003CommandKey, line)));
        try {
            readRegistryFileDefault(path, kKeyName);
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the other lines.
            ADD_FAILURE() << line << " did not raise";
        } catch (const ERegistryException& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for ''") << line;
        }
    }
}

// Surrounds the wanted key with near misses: its parent, a child, and a key whose name merely
// starts the same. That last one holds a dword, so matching on the start of the name would risk a
// type error. The key itself is spelled in another case, and its value named "@" in quotes is an
// ordinary value, not the default.
TEST_F(RegistryFileTest, FindsOnlyTheDefaultOfTheKeyItself) {
    const std::string content = wineRegistry(
        wineKey("Software\\\\Classes\\\\UT2003.Map\\\\Shell\\\\open", "@=\"parent\"") +
        wineKey("software\\\\CLASSES\\\\ut2003.map\\\\shell\\\\OPEN\\\\Command",
                "\"@\"=\"named at\"\n\"Name\"=dword:00000001\n@=\"mine\"\n\"Other\"=\"x\"") +
        wineKey(kUt2003CommandKey + "\\\\ddeexec", "@=\"child\"") +
        wineKey(kUt2003CommandKey + "2", "@=dword:00000001"));
    const RegistryDefault result = read(content);
    EXPECT_TRUE(result.keyFound);
    EXPECT_EQ(result.value, "mine");
}

// The search has to stop at the next key line, or the default of the following key would be
// returned as ours.
TEST_F(RegistryFileTest, KeyWithoutDefaultValue) {
    const RegistryDefault result =
        read(wineRegistry(wineKey(kUt2003CommandKey, "\"Name\"=\"x\"") +
                          wineKey("Software\\\\Classes\\\\Other", "@=\"not ours\"")));
    EXPECT_TRUE(result.keyFound);
    EXPECT_EQ(result.value, std::nullopt);
}

// The first key's value runs over three lines and must not hide the key line after it. Our own
// value joins up to 41,00,42,00,00,00, which is A, B and the closing NUL.
TEST_F(RegistryFileTest, ContinuedValuesOfOtherKeysAreSkipped) {
    const std::string content = wineRegistry(
        wineKey("Software\\\\Classes\\\\Blob", "@=hex:01,02,\\\n  03,04,\\\n  05\n\"x\"=hex:00") +
        wineKey(kUt2003CommandKey, "@=hex(2):41,00,\\\n  42,00,\\\n  00,00"));
    EXPECT_EQ(read(content).value, "AB");
}

// A carriage return left after the closing quote would count as trailing text, and that makes a
// string malformed.
TEST_F(RegistryFileTest, WindowsLineEndsAreAccepted) {
    const std::string content = "WINE REGISTRY Version 2\r\n\r\n[" + kUt2003CommandKey +
                                "] 1797359440\r\n@=\"C:\\\\UT2003\"\r\n";
    EXPECT_EQ(read(content).value, "C:\\UT2003");
}

// Here keyFound tells how far the reader got. A file cut before the closing bracket of the key
// line, or one with a wrong header, has no key; a file cut inside the value still has the key but
// no value.
TEST_F(RegistryFileTest, BadOrCutShortFilesReadAsMissing) {
    const std::string good = wineRegistry(wineKey(kUt2003CommandKey, "@=\"C:\\\\UT2003\""));
    struct Case {
        const char* what;
        std::string content;
        bool keyFound;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"no header", wineKey(kUt2003CommandKey, "@=\"C:\\\\UT2003\""), false},
        {"other version", "WINE REGISTRY Version 1\n" + wineKey(kUt2003CommandKey, "@=\"x\""),
         false},
        {"header cut short", "WINE REGIS", false},
        {"key line cut short", wineRegistry("[" + kUt2003CommandKey.substr(0, 20)), false},
        {"key name cut short", wineRegistry("[" + kUt2003CommandKey + "\n@=\"x\"\n"), false},
        {"string cut short", good.substr(0, good.size() - 4), true},
        {"continued hex cut short",
         wineRegistry(wineKey(kUt2003CommandKey, "@=hex(2):43,00,3a,00,\\")), true},
    };
    for (const auto& c : cases) {
        const RegistryDefault result = read(c.content);
        EXPECT_EQ(result.keyFound, c.keyFound) << c.what;
        EXPECT_EQ(result.value, std::nullopt) << c.what;
    }
    // A path that does not exist and a path that is a folder both give a plain "not found" and no
    // exception.
    EXPECT_FALSE(readRegistryFileDefault(tmp / "missing.reg", kKeyName).keyFound);
    EXPECT_FALSE(readRegistryFileDefault(tmp.path(), kKeyName).keyFound);  // a folder
}

// A file with a line or value past the limit reads as if the key were missing; one just within it
// reads as usual, whichever line end it has.
TEST_F(RegistryFileTest, LinesPastTheLimitMakeTheFileReadAsMissing) {
    const std::string ours = wineKey(kUt2003CommandKey, "@=\"C:\\\\UT2003\"");
    // Builds a line of exactly the given length: 7 characters of start, length minus 8 letters and
    // the closing quote. The line end is not counted. The line sits in another key ahead of ours,
    // so a failed lookup shows that the whole file was given up, not just that key.
    auto withLine = [&](std::size_t length, const std::string& end) {
        const std::string start = "\"Big\"=\"";
        const std::string line = start + std::string(length - start.size() - 1, 'a') + "\"";
        return wineRegistry("[Software\\\\Big] 1797359440\n" + line + end + "\n" + ours);
    };
    // Each line adds 66 characters to the joined value, none of them a line past the limit.
    const std::string bytes = "41,00,41,00,41,00,41,00,41,00,41,00,41,00,41,00,41,00,41,00,41,00,";
    std::string continued = "@=hex(2):";
    // Goes on until the hex bytes alone are past the limit, so the joined value is too long
    // however its prefix is counted.
    for (std::size_t joined = 0; joined <= kRegistryLineMaxLength; joined += bytes.size()) {
        continued += bytes + "\\\n  ";
    }
    continued += "00,00";
    const struct {
        const char* what;
        std::string content;
        bool read;
    } cases[] = {
        {"a line at the limit", withLine(kRegistryLineMaxLength, "\n"), true},
        {"a line at the limit, then CR LF", withLine(kRegistryLineMaxLength, "\r\n"), true},
        {"a line one past the limit", withLine(kRegistryLineMaxLength + 1, "\n"), false},
        {"our value continued past the limit", wineRegistry(wineKey(kUt2003CommandKey, continued)),
         false},
    };
    for (const auto& c : cases) {
        const RegistryDefault result = read(c.content);
        EXPECT_EQ(result.keyFound, c.read) << c.what;
        // Cut to 20 characters so that a wrong result does not print a huge string. The expected
        // path is shorter and is compared whole.
        EXPECT_EQ(result.value.value_or("(none)").substr(0, 20), c.read ? "C:\\UT2003" : "(none)")
            << c.what;
    }
}

class ClassesRootTest : public ::testing::Test {
protected:
    // Takes the text of one or more wineKey calls; the file header is added here.
    void user(const std::string& keys) const { tmp.write("prefix/user.reg", wineRegistry(keys)); }
    void system(const std::string& keys) const {
        tmp.write("prefix/system.reg", wineRegistry(keys));
    }
    // Makes a new WinePrefix each time, so a test can write files between two reads.
    std::optional<std::string> read(const std::string& keyPath = kKeyPath) const {
        return readClassesRootDefault(WinePrefix(tmp / "prefix"), keyPath);
    }
    TempDir tmp;
};

// The machine's value is read first, while there is no user.reg, to show that it is found at all
// before the user's value takes its place.
TEST_F(ClassesRootTest, UserClassesWinOverTheMachines) {
    system(wineKey(kUt2003CommandKey, "@=\"C:\\\\Machine\\\\System\\\\UT2003.exe %1\""));
    EXPECT_EQ(read(), "C:\\Machine\\System\\UT2003.exe %1");
    user(wineKey(kUt2003CommandKey, "@=\"C:\\\\User\\\\System\\\\UT2003.exe %1\""));
    EXPECT_EQ(read(), "C:\\User\\System\\UT2003.exe %1");
    EXPECT_EQ(read("UT2003.Map\\Shell\\open\\command"), "C:\\User\\System\\UT2003.exe %1");
    EXPECT_EQ(read("\\ut2003.map\\SHELL\\Open\\command"), "C:\\User\\System\\UT2003.exe %1");
}

// Hiding goes by key, not by value: once the user's file has the key, the machine's default is not
// used, even though the user's key has none.
TEST_F(ClassesRootTest, UserKeyWithoutDefaultHidesTheMachines) {
    system(wineKey(kUt2003CommandKey, "@=\"C:\\\\Machine\\\\System\\\\UT2003.exe %1\""));
    user(wineKey(kUt2003CommandKey, "\"Name\"=\"x\""));
    EXPECT_EQ(read(), std::nullopt);
}

// Builds the prefix up step by step, and each stage has to read as missing without an exception.
// The last one has a user.reg without our key and no system.reg beside it.
TEST_F(ClassesRootTest, MissingPrefixOrFilesReadAsMissing) {
    EXPECT_EQ(read(), std::nullopt);  // no prefix folder at all
    tmp.folder("prefix/drive_c");
    EXPECT_EQ(read(), std::nullopt);  // a prefix without registry files
    user(wineKey("Software\\\\Classes\\\\.txt", "@=\"txtfile\""));
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(readClassesRootDefault(WinePrefix(std::string()), kKeyPath), std::nullopt);
}

// Several keys in one reading give what each lookup alone gives, a wrong type flagged, not raised.
TEST_F(ClassesRootTest, SeveralKeysAtOnceReadAsEachAlone) {
    const std::string utKey = "Software\\\\Classes\\\\Unreal.Map\\\\Shell\\\\open\\\\command";
    const std::string txtKey = "Software\\\\Classes\\\\.txt";
    // The answers are spread over both files: UT2003.Map and .txt are in the user's, Unreal.Map
    // only in the machine's, and Missing.Map in neither. The results must still come back in the
    // order of the keys asked for.
    user(wineKey(kUt2003CommandKey, "@=\"C:\\\\User\\\\System\\\\UT2003.exe %1\"") +
         wineKey(txtKey, "@=dword:00000001"));
    system(wineKey(utKey, "@=\"C:\\\\UT\\\\System\\\\UnrealTournament.exe %1\"") +
           wineKey(kUt2003CommandKey, "@=\"C:\\\\Machine\\\\System\\\\UT2003.exe %1\""));
    const std::vector<std::string_view> keys{kKeyPath, "Unreal.Map\\Shell\\open\\command", ".txt",
                                             "Missing.Map\\Shell\\open\\command"};
    const std::vector<RegistryDefault> all =
        readClassesRootDefaults(WinePrefix(tmp / "prefix"), keys);
    // An ASSERT, because the checks below index the vector and would read past its end if it were
    // shorter.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].value, read(kKeyPath));
    EXPECT_EQ(all[1].value, read("Unreal.Map\\Shell\\open\\command"));
    EXPECT_EQ(all[1].value, "C:\\UT\\System\\UnrealTournament.exe %1");
    EXPECT_TRUE(all[2].invalidType);
    EXPECT_THROW(read(".txt"), ERegistryException);
    EXPECT_FALSE(all[3].keyFound);
    EXPECT_EQ(all[3].value, std::nullopt);
}

// The valid value in the machine's file must not be used as a way round the error.
TEST_F(ClassesRootTest, DataTypeErrorOfTheUserKeyComesThrough) {
    system(wineKey(kUt2003CommandKey, "@=\"C:\\\\UT2003\\\\System\\\\UT2003.exe\""));
    user(wineKey(kUt2003CommandKey, "@=dword:00000001"));
    EXPECT_THROW(read(), ERegistryException);
}

}  // namespace
}  // namespace pelliwick
