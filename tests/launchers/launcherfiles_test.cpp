/*
 * Checks the readers that pull settings out of other launchers' files: a size-capped file read,
 * then parsers for YAML scalars, VDF, JSON, shell exports and desktop entries. Only the first test
 * touches the disk; the parsers get their text from memory. They fail in two ways. The VDF and
 * JSON parsers reject a malformed text as a whole, while the YAML reader returns what it could
 * make out. Looking up an absent key or one of the wrong kind gives an empty string in YAML, VDF
 * and JSON, but no value at all for shell scripts and desktop entries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launchers/configfile.h"
#include "launchers/jsontext.h"
#include "launchers/vdf.h"
#include "launchers/yamlscalars.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::TempDir;

TEST(ReadConfigFileTest, ReadsOnlySmallRegularFiles) {
    // The limit of 64 bytes passed below is inclusive: a file of exactly 64 bytes is returned
    // whole, and one of 65 is refused rather than cut.
    const TempDir tmp;
    tmp.write("small", "game:\n");
    tmp.write("limit", std::string(64, 'x'));
    tmp.write("over", std::string(65, 'x'));
    tmp.folder("folder");
    // A plain blocking open of a FIFO waits for a writer, and none comes here, so a reader that
    // opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    // Link targets are taken relative to the folder that holds the link, so "loop" points at
    // itself and can't be resolved, while "link" leads to the regular file "small" and is
    // followed.
    ASSERT_EQ(::symlink("loop", (tmp / "loop").c_str()), 0);
    ASSERT_EQ(::symlink("small", (tmp / "link").c_str()), 0);
    EXPECT_EQ(readConfigFile(tmp / "small", 64), "game:\n");
    EXPECT_EQ(readConfigFile(tmp / "link", 64), "game:\n");
    EXPECT_EQ(readConfigFile(tmp / "limit", 64), std::string(64, 'x'));
    for (const char* name : {"over", "folder", "fifo", "loop", "missing"}) {
        EXPECT_EQ(readConfigFile(tmp / name, 64), std::nullopt) << name;
    }
}

TEST(YamlScalarsTest, ReadsTheScalarsOfBlockMappings) {
    const std::string text =
        "# Lutris game file\n"
        "game:\n"
        "  args: -log  # trailing comment\n"
        "  exe: \"drive_c/GOG Games/UT/System/UnrealTournament.exe\"\n"
        "  working_dir: 'it''s here'\n"
        "  prefix: /home/ann/Games/ut:1\n"
        "\n"
        "system:\n"
        "  env: {}\n"
        "  notes: |\n"
        "    prefix: /not/a/key\n"
        "  list:\n"
        "  - prefix: /nor/this\n"
        "    exe: /nor/that\n"
        "\r\n"
        "wine:\r\n"
        "  version: lutris-7\r\n"
        "\"quoted key\": value\n"
        "url: http://example.org:80/x\n";
    const auto scalars = readYamlScalars(text);
    // The empty results matter as much as the values: the "prefix" lines inside the "|" block text
    // and inside the list must not surface as keys of "system". A colon with no blank after it
    // belongs to the value, as in "ut:1" and the port of the url. "*" stands for any key at its
    // level, so it finds "version" under "wine".
    const struct {
        std::vector<std::string_view> keys;
        std::string value;
    } cases[] = {
        {{"game", "args"}, "-log"},
        {{"game", "exe"}, "drive_c/GOG Games/UT/System/UnrealTournament.exe"},
        {{"game", "working_dir"}, "it's here"},
        {{"game", "prefix"}, "/home/ann/Games/ut:1"},
        {{"system", "notes"}, ""},
        {{"system", "list", "prefix"}, ""},
        {{"system", "prefix"}, ""},
        {{"wine", "version"}, "lutris-7"},
        {{"*", "version"}, "lutris-7"},
        {{"quoted key"}, "value"},
        {{"url"}, "http://example.org:80/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yamlValue(scalars, c.keys), c.value) << c.keys.back();
    }
}

TEST(YamlScalarsTest, MalformedTextGivesWhatCanBeReadAndNeverFails) {
    // Builds 200 nested keys, each one blank deeper than the last, with a leaf below them. Its
    // full path would have 201 keys, which tests the bound on the path length checked below.
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
        }
        return text + std::string(200, ' ') + "leaf: deep\n";
    }();
    for (const std::string& text :
         {std::string("game:\n  exe: \"unclosed\n  prefix: '/x\n"), std::string(":\n: :\n"),
          std::string("\0\xff\n  -\n-", 7), deep}) {
        // A text that yields no scalars passes too; what counts then is that the reader returns.
        // In the first text the quote before /x is never closed, so /x must not be reported as a
        // value.
        for (const YamlScalar& scalar : readYamlScalars(text)) {
            EXPECT_LE(scalar.keys.size(), kConfigMaxDepth + 1);
            EXPECT_NE(scalar.value, "/x");
        }
    }
}

TEST(VdfTest, ReadsSteamsLibraryListsAndManifests) {
    const auto vdf = parseVdf(
        "// written by Steam\n"
        "\"LibraryFolders\"\n{\n"
        "\t\"0\"\t{ \"path\" \"/home/ann/.steam/steam\" \"label\" \"\" }\n"
        "\t\"1\"\t{ \"PATH\" \"/mnt/games \\\"disk\\\"\\\\\" \"mounted\" \"1\" }\n"
        "\t\"2\"\t\"/old/format\" [$LINUX]\n"
        "\tbare value\n"
        "}\n");
    // Keys match whatever their case: "LibraryFolders" is found as "libraryfolders" and "PATH" as
    // "path". Escaped quotes and backslashes in values are resolved.
    ASSERT_TRUE(vdf);
    const VdfNode* folders = vdf->child("libraryfolders");
    ASSERT_TRUE(folders && folders->isBlock);
    // Three numbered entries and the unquoted "bare" make four; the bracketed condition after the
    // third adds no child of its own.
    ASSERT_EQ(folders->children.size(), 4u);
    EXPECT_EQ(folders->children[0].childValue("path"), "/home/ann/.steam/steam");
    EXPECT_EQ(folders->children[1].childValue("path"), "/mnt/games \"disk\"\\");
    EXPECT_EQ(folders->children[2].value, "/old/format");
    EXPECT_EQ(folders->children[3].key, "bare");
    EXPECT_EQ(folders->childValue("missing"), "");
    EXPECT_EQ(folders->childValue("0"), "");  // a block has no value
}

TEST(VdfTest, MalformedTextIsNothing) {
    for (const std::string& text :
         {std::string("\"a\" { \"b\" \"c\""), std::string("\"a\" }"), std::string("\"a\""),
          std::string("\"a\" \"unclosed"), std::string("\"a\" { { } }"),
          std::string(100000, '{'), [] {
              std::string text;
              // Every brace opened here is closed again and has a key, so this text can only be
              // refused for its nesting of 100 blocks.
              for (int i = 0; i < 100; ++i) {
                  text += "k {";
              }
              return text + std::string(100, '}');
          }()}) {
        EXPECT_EQ(parseVdf(text), std::nullopt) << text.substr(0, 40);
    }
    // Empty text is a valid document without entries, unlike in JSON, where it is refused.
    EXPECT_TRUE(parseVdf(""));
}

TEST(JsonTest, ReadsHeroicsFiles) {
    const auto json = parseJson(
        R"( {"installed": [{"appName": "1207658691", "install_path": "/home/ann/Games/UT",)"
        R"( "is_dlc": false, "size": -1.5e3, "none": null}],)"
        R"( "name": "\u00e9t\u00E9 \ud83c\udfae \"q\" \\ \/", "name": "last wins"} )");
    ASSERT_TRUE(json);
    const JsonValue* installed = json->member("installed");
    ASSERT_TRUE(installed && installed->kind == JsonValue::Kind::Array);
    ASSERT_EQ(installed->items.size(), 1u);
    const JsonValue& game = installed->items[0];
    EXPECT_EQ(game.stringMember("install_path"), "/home/ann/Games/UT");
    // Numbers and literals keep their spelling from the source in text, so -1.5e3 is not
    // converted.
    EXPECT_EQ(game.member("is_dlc")->text, "false");
    EXPECT_EQ(game.member("size")->text, "-1.5e3");
    EXPECT_EQ(game.member("none")->kind, JsonValue::Kind::Null);
    EXPECT_EQ(game.stringMember("size"), "");  // not a string
    EXPECT_EQ(json->stringMember("name"), "last wins");
    // Both "name" members are kept in file order, after "installed" at index 0. Lookup by name
    // takes the later one, so the first is reached by index. Its surrogate pair d83c dfae joins
    // into the single character U+1F3AE, four bytes in UTF-8.
    EXPECT_EQ(json->members[1].text, "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xae \"q\" \\ /");
}

TEST(JsonTest, MalformedTextIsNothing) {
    // All of these break the grammar except the last, which is well formed and refused only
    // because it nests kConfigMaxDepth arrays.
    for (const std::string& text :
         {std::string(""), std::string("{"), std::string("{\"a\" 1}"), std::string("[1,]"),
          std::string("{\"a\":1,}"), std::string("\"ctl\x01\""), std::string("\"\\x\""),
          std::string("\"\\u12\""), std::string("01x"), std::string("-"), std::string("1."),
          std::string("tru"), std::string("{} {}"), std::string(100000, '['),
          std::string(kConfigMaxDepth, '[') + std::string(kConfigMaxDepth, ']')}) {
        EXPECT_EQ(parseJson(text), std::nullopt) << text.substr(0, 40);
    }
    // One level less is accepted, which pins the exact edge of the depth limit.
    EXPECT_TRUE(parseJson(std::string(kConfigMaxDepth - 1, '[') + std::string(kConfigMaxDepth - 1, ']')));
}

TEST(ShellExportTest, ReadsOnlyValuesTheShellWouldNotChange) {
    // A value counts only when it can be taken literally: "$" and backquotes outside single quotes
    // give nothing, and so does text glued to a closing quote. The name must match in full, and
    // the first export wins.
    const struct {
        std::string script;
        std::optional<std::string> value;
    } cases[] = {
        {"#!/bin/bash\nexport WINEPREFIX=\"/home/ann/.PlayOnLinux//wineprefix/UT\"\n",
         "/home/ann/.PlayOnLinux//wineprefix/UT"},
        {"  export\tWINEPREFIX='/a b/$c'  # single quotes keep $\n", "/a b/$c"},
        {"export WINEPREFIX=/plain/path; cd /x\n", "/plain/path"},
        {"export WINEPREFIX=\"/first\"\nexport WINEPREFIX=\"/second\"\n", "/first"},
        {"export WINEPREFIX=\"$HOME/.wine\"\n", std::nullopt},
        {"export WINEPREFIX=`pwd`\n", std::nullopt},
        {"export WINEPREFIX=\"/a\"suffix\n", std::nullopt},
        {"export WINEPREFIX=\"/unclosed\n", std::nullopt},
        {"WINEPREFIX=/no/export\nexport WINEPREFIXES=/other\n", std::nullopt},
        {"# export WINEPREFIX=/commented\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellExportedValue(c.script, "WINEPREFIX"), c.value) << c.script;
    }
}

TEST(DesktopEntryTest, ReadsTheKeyOfTheDesktopEntryGroup) {
    const std::string text =
        "[Desktop Action X]\nExec=/wrong\n[Desktop Entry]\nName=UT\nExecutable=/no\n"
        "Exec = \"/games/UT/System64/ut-bin-amd64\" %u\n[Other]\nExec=/wrong\n";
    // "Executable" does not pass for "Exec", and blanks around "=" are dropped. The quotes and the
    // %u stay in the result for the caller to deal with.
    EXPECT_EQ(desktopEntryValue(text, "Exec"), "\"/games/UT/System64/ut-bin-amd64\" %u");
    EXPECT_EQ(desktopEntryValue(text, "Icon"), std::nullopt);
    EXPECT_EQ(desktopEntryValue("Exec=/outside\n", "Exec"), std::nullopt);
}

}  // namespace
}  // namespace pelliwick
