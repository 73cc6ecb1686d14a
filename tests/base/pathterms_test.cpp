/*
 * Runs the path functions over tables of paths with their expected results, once under Windows
 * rules and once under POSIX rules. expectTerms feeds each row to the five functions that split a
 * path or change its extension, so both tables are held to the same checks. A third test covers
 * adding and dropping a trailing delimiter and finding the parent folder; its calls without a
 * style expect "/".
 */
#include "base/pathterms.h"

#include <gtest/gtest.h>

#include <string>

namespace pelliwick {
namespace {

// In each row folder + name gives path and base + ext gives name, so a new row has to keep both
// sums: "C:" + "Shot1.BMP", then "Shot1" + ".BMP".
struct TermsCase {
    std::string path;
    std::string folder;
    std::string name;
    std::string ext;
    std::string base;
    std::string asJpg;
};

void expectTerms(const TermsCase& c, PathStyle style) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderPart(c.path, style), c.folder);
    EXPECT_EQ(namePart(c.path, style), c.name);
    EXPECT_EQ(extension(c.path, style), c.ext);
    EXPECT_EQ(baseName(c.path, style), c.base);
    EXPECT_EQ(changeExtension(c.path, ".jpg", style), c.asJpg);
}

TEST(PathTerms, WindowsStyleFollowsWindowsRules) {
    // The extension starts at the last dot of the name alone, so the dot in Shots.old gives readme
    // none and .jpg is appended.
    const TermsCase cases[] = {
        {"C:\\UT2003\\System\\Shot0001.bmp", "C:\\UT2003\\System\\", "Shot0001.bmp", ".bmp",
         "Shot0001", "C:\\UT2003\\System\\Shot0001.jpg"},
        {"D:\\Shots\\a.b.jpg", "D:\\Shots\\", "a.b.jpg", ".jpg", "a.b", "D:\\Shots\\a.b.jpg"},
        {"C:\\Shots.old\\readme", "C:\\Shots.old\\", "readme", "", "readme",
         "C:\\Shots.old\\readme.jpg"},
        {"D:\\Shots\\.jpg", "D:\\Shots\\", ".jpg", ".jpg", "", "D:\\Shots\\.jpg"},
        {"C:Shot1.BMP", "C:", "Shot1.BMP", ".BMP", "Shot1", "C:Shot1.jpg"},
        {"C:.bmp", "C:", ".bmp", ".bmp", "", "C:.jpg"},
        {"Shot1", "", "Shot1", "", "Shot1", "Shot1.jpg"},
        // A forward slash is an ordinary character there.
        {"D:\\a/b.c/d", "D:\\", "a/b.c/d", ".c/d", "a/b", "D:\\a/b.jpg"},
        {"", "", "", "", "", ".jpg"},
    };
    for (const TermsCase& c : cases) {
        expectTerms(c, PathStyle::Windows);
    }
}

TEST(PathTerms, PosixStyleMirrorsThem) {
    const TermsCase cases[] = {
        {"/ut2003/System/Shot0001.bmp", "/ut2003/System/", "Shot0001.bmp", ".bmp", "Shot0001",
         "/ut2003/System/Shot0001.jpg"},
        {"/shots/a.b.jpg", "/shots/", "a.b.jpg", ".jpg", "a.b", "/shots/a.b.jpg"},
        {"/shots.old/readme", "/shots.old/", "readme", "", "readme", "/shots.old/readme.jpg"},
        {"/shots/.jpg", "/shots/", ".jpg", ".jpg", "", "/shots/.jpg"},
        // Neither ":" nor "\" means anything on the host.
        {"C:Shot1.BMP", "", "C:Shot1.BMP", ".BMP", "C:Shot1", "C:Shot1.jpg"},
        {"a\\b.c\\d", "", "a\\b.c\\d", ".c\\d", "a\\b", "a\\b.jpg"},
        {"Shot1", "", "Shot1", "", "Shot1", "Shot1.jpg"},
    };
    for (const TermsCase& c : cases) {
        expectTerms(c, PathStyle::Posix);
    }
}

TEST(PathTerms, TrailingDelimiterAndParent) {
    EXPECT_EQ(includeTrailingDelimiter("D:\\Shots", PathStyle::Windows), "D:\\Shots\\");
    EXPECT_EQ(includeTrailingDelimiter("D:\\Shots\\", PathStyle::Windows), "D:\\Shots\\");
    EXPECT_EQ(includeTrailingDelimiter("", PathStyle::Windows), "\\");
    EXPECT_EQ(includeTrailingDelimiter("D:/Shots", PathStyle::Windows), "D:/Shots\\");
    // One delimiter goes at a time: of two at the end one stays.
    EXPECT_EQ(excludeTrailingDelimiter("D:\\Shots\\\\", PathStyle::Windows), "D:\\Shots\\");
    EXPECT_EQ(excludeTrailingDelimiter("D:\\Shots", PathStyle::Windows), "D:\\Shots");
    // The closing delimiter does not count as a level of its own, so the parent of System is
    // UT2003, given without a delimiter.
    EXPECT_EQ(parentFolder("D:\\Games\\UT2003\\System\\", PathStyle::Windows), "D:\\Games\\UT2003");

    EXPECT_EQ(includeTrailingDelimiter("/shots"), "/shots/");
    EXPECT_EQ(includeTrailingDelimiter("/shots/"), "/shots/");
    EXPECT_EQ(includeTrailingDelimiter(""), "/");
    // The root gets no special treatment and becomes empty.
    EXPECT_EQ(excludeTrailingDelimiter("/"), "");
    EXPECT_EQ(parentFolder("/games/ut2003/system/"), "/games/ut2003");
}

}  // namespace
}  // namespace pelliwick
