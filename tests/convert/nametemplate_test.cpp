/*
 * Checks a name template in two stages: parse() turns text into a template or a reason for
 * refusal, and expand() turns a template plus one screenshot's facts into path parts, folders
 * first, or again a reason. What is wrong with the text itself must show at parse; what depends on
 * the screenshot's name, game or time shows only at expand. The case tables go through parsed()
 * and expanded(), which flatten those variants into values that compare directly. Clocks with a
 * fixed offset keep the results independent of the host, except in the one test that sets the
 * process's time zone through HostZone.
 */
#include "convert/nametemplate.h"

#include <gtest/gtest.h>

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "choices/outputformat.h"
#include "convert/naming.h"
#include "support/clocks.h"
#include "support/environment.h"

namespace pelliwick {
namespace {

using namespace std::string_literals;
using Parts = std::vector<std::string>;
using test::FixedOffsetClock;

// 7 June 2005, 08:09:10 UTC.
constexpr std::int64_t kJune2005 = 1118131750;

// The count is seconds since the Unix epoch in UTC; negative values reach back before 1970, as the
// year 1 case needs.
std::chrono::sys_seconds at(std::int64_t utc) {
    return std::chrono::sys_seconds{std::chrono::seconds{utc}};
}

// For tests about expanding, where the text is expected to parse. A refusal is recorded as a
// failure with its reason, but does not end the test.
NameTemplate parsed(std::string_view text) {
    std::variant<NameTemplate, std::string> result = NameTemplate::parse(text);
    if (const std::string* refusal = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << text << " refused: " << *refusal;
        return std::get<NameTemplate>(NameTemplate::parse("failed"));
    }
    // The alternative is known to be a template here, so this get cannot throw.
    return std::get<NameTemplate>(std::move(result));
}

// What the template makes of the facts: its parts, or its refusal prefixed with "refused: ".
Parts expanded(std::string_view text, const TemplateFacts& facts, const Clock& clock) {
    // Both outcomes become Parts, so one EXPECT_EQ per case covers success and refusal alike, and
    // a mismatch prints the reason.
    std::variant<Parts, std::string> result = parsed(text).expand(facts, clock);
    if (const std::string* refusal = std::get_if<std::string>(&result)) {
        return {"refused: " + *refusal};
    }
    return std::get<Parts>(result);
}

// Counts repetitions, not bytes: repeated(200, "é") gives 400 bytes in UTF-8.
std::string repeated(std::size_t count, std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

TEST(NameTemplate, ParsesOrRefusesWithTheReason) {
    // The longest stem and the longest folder name allowed; one more byte on either must be
    // refused. The messages below spell the limits out as 229 and 255, so changing a constant
    // means changing those texts too.
    const std::string x229(kMaxStemBytes, 'x');
    const std::string x255(kMaxNameBytes, 'x');
    // 15 folders of 255 bytes and a stem of 229 make 4095 bytes with the stem's extension and
    // number, 4096 with the NUL.
    const std::string fifteenFolders = repeated(15, x255 + "/");
    // Holds std::string rather than a C string so that a text with a NUL inside reaches parse()
    // whole; the s suffix on that literal keeps its length.
    struct Case {
        std::string text;
        std::optional<std::string> refusal;  // nothing: the text is a template
    } const cases[] = {
        {"{game}/%Y/%m/%Y-%m-%d_%H%M%S", std::nullopt},
        {"%%{name}%%", std::nullopt},
        {"a}b/.hidden/a..b/...", std::nullopt},  // names, not "." or ".."
        {x255 + "/" + x229, std::nullopt},
        {fifteenFolders + x229, std::nullopt},
        {"", "The name template is empty"},
        {"/srv/{name}",
         "The name template starts with \"/\", but it names a place under the "
         "destination folder"},
        {"a\0b"s, "The name template holds a NUL character"},
        {"a//b", "The name template holds \"//\": a folder's name is missing between them"},
        {"a/b/", "The name template ends with \"/\": the file's name is missing after it"},
        {"../{name}",
         "The name template holds \"..\", which would lead out of the destination "
         "folder"},
        {"a/../b",
         "The name template holds \"..\", which would lead out of the destination "
         "folder"},
        {"a/./b",
         "The name template holds \".\" as a name, which names no folder or file of its "
         "own"},
        {".", "The name template holds \".\" as a name, which names no folder or file of its own"},
        {"%Y-%y", "The name template holds \"%y\", which is not one of %Y %m %d %H %M %S %%"},
        {"%é", "The name template holds \"%é\", which is not one of %Y %m %d %H %M %S %%"},
        {"100%", "The name template has a lone \"%\" (a percent sign is written %%)"},
        {"a%/b", "The name template has a lone \"%\" (a percent sign is written %%)"},
        {"{Game}", "The name template holds \"{Game}\", which is not one of {game} {name}"},
        {"{}", "The name template holds \"{}\", which is not one of {game} {name}"},
        {"{game", "The name template holds a \"{\" with no \"}\" after it in the same name"},
        {"{ga/me}", "The name template holds a \"{\" with no \"}\" after it in the same name"},
        {x255 + "x/a",
         "The name template makes a folder name of at least 256 bytes from "
         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\", more than the 255 a "
         "name may hold"},
        {x229 + "x",
         "The name template makes a file name of at least 230 bytes from "
         "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\", more than the 229 a file's "
         "name may hold before its extension and number"},
        // Fields count at their shortest: the year 4 bytes, {name} the 4 of "Shot"; {game} counts
        // at its longest (22), so a template too long for one game is refused for both.
        {std::string(226, 'x') + "%Y",
         "The name template makes a file name of at least 230 bytes "
         "from \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\", more "
         "than the 229 a file's name may hold before its "
         "extension and number"},
        {std::string(226, 'x') + "{name}",
         "The name template makes a file name of at least 230 "
         "bytes from \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "…\", more than the 229 a file's name may hold before "
         "its extension and number"},
        {std::string(208, 'x') + "{game}",
         "The name template makes a file name of at least 230 "
         "bytes from \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "…\", more than the 229 a file's name may hold before "
         "its extension and number"},
        {fifteenFolders + "a/" + std::string(228, 'x'),
         "The name template makes a path of at least 4097 bytes with the file's extension and "
         "number, more than the 4096 a path may hold"},
    };
    // The path case near the end of the table adds up as 15 * 256 = 3840 for the folders, 2 for
    // "a/", 228 for the stem, 26 for extension and number and 1 for the NUL: 4097, one over the
    // limit, though no single name is too long.
    for (const Case& c : cases) {
        std::variant<NameTemplate, std::string> result = NameTemplate::parse(c.text);
        if (c.refusal) {
            // Fatal, because std::get on the wrong alternative would throw. The cases after a
            // failing one are then not run.
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.text;
            EXPECT_EQ(std::get<std::string>(result), *c.refusal) << c.text;
        } else if (const std::string* refusal = std::get_if<std::string>(&result)) {
            ADD_FAILURE() << c.text << " refused: " << *refusal;
        } else {
            // The template must give back the text it was parsed from unchanged, with its fields
            // and %% still unexpanded.
            EXPECT_EQ(std::get<NameTemplate>(result).text(), c.text);
        }
        // The shortcut must agree with parse() on both outcomes: the same reason, or nothing for a
        // valid template.
        EXPECT_EQ(nameTemplateRefusal(c.text), c.refusal) << c.text;
    }
}

// The message must stay valid UTF-8, so the excerpt stops before a character that does not fit
// whole.
TEST(NameTemplate, ShowsALongNameCutAtACharacter) {
    // The cut at 40 bytes would fall inside the first "é".
    const std::string name = std::string(39, 'x') + repeated(200, "é");
    const std::variant<NameTemplate, std::string> result = NameTemplate::parse(name);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    // Looks for the closing quote right after the ellipsis too, so a stray half of the "é" or a
    // longer excerpt would not match.
    EXPECT_NE(std::get<std::string>(result).find("from \"" + std::string(39, 'x') + "…\""),
              std::string::npos)
        << std::get<std::string>(result);
}

// Covers the shift from UTC to local time, which can change the day, month and year as well as the
// hour, and the padding of the fields.
TEST(NameTemplate, ExpandsEachFieldInLocalTime) {
    const TemplateFacts ut2003{GameType::Ut2003, "Shot0001", at(kJune2005)};
    const TemplateFacts ut{GameType::Ut, "SHOT0042", at(kJune2005)};
    // The offset is in seconds and is added to UTC: 08:09:10 with 7200 gives 10:09:10, and with -9
    // * 3600 gives 23:09:10 on the day before. In the year cases 1072913400 is 23:30 UTC on 31
    // December 2003, so one hour ahead is 00:30 on 1 January 2004.
    struct Case {
        const char* text;
        TemplateFacts facts;
        std::int64_t offset;
        Parts expected;
    } const cases[] = {
        {"{game}/%Y/%m/%Y-%m-%d_%H%M%S",
         ut2003,
         0,
         {"Unreal Tournament 2003", "2005", "06", "2005-06-07_080910"}},
        {"{game}/{name}", ut, 0, {"Unreal Tournament", "SHOT0042"}},
        {"%H%M%S", ut2003, 7200, {"100910"}},
        {"%H%M%S", ut2003, -9 * 3600, {"230910"}},
        {"%Y-%m-%d", ut2003, -9 * 3600, {"2005-06-06"}},
        // Over the turn of a year, either way.
        {"%Y/%m/%d_%H%M%S",
         {GameType::Ut, "Shot", at(1072913400)},
         3600,
         {"2004", "01", "01_003000"}},
        {"%Y/%m/%d_%H%M%S",
         {GameType::Ut, "Shot", at(1072913400 + 3600)},
         -3600,
         {"2003", "12", "31_233000"}},
        // Every field zero-padded, the year to 4 digits.
        {"%Y%m%d%H%M%S", {GameType::Ut, "Shot", at(-62135596800)}, 0, {"00010101000000"}},
        {"%Y%m%d%H%M%S", {GameType::Ut, "Shot", at(253402300799)}, 0, {"99991231235959"}},
        {"100%% {name}%%", ut2003, 0, {"100% Shot0001%"}},
        {"%%Y", ut2003, 0, {"%Y"}},
        {"a}b/{name}", ut2003, 0, {"a}b", "Shot0001"}},
        // A template without a time field names a screenshot whatever its time.
        {"{name}", {GameType::Ut, "Shot1", at(253402300800)}, 0, {"Shot1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.text, c.facts, FixedOffsetClock(c.offset)), c.expected)
            << c.text << " " << c.offset;
    }
}

TEST(NameTemplate, KeepsTheOddSecondThatTimestampNamesDropToTheEvenOne) {
    // The constant is already a local time, so the clock's zero offset leaves 15:30:23 as it is.
    const std::int64_t odd = test::kJuly2003Local + 1;  // 15:30:23
    const FixedOffsetClock clock(0);
    EXPECT_EQ(expanded("%m-%d-%Y_%H%M%S", {GameType::Ut, "Shot", at(odd)}, clock),
              Parts{"07-04-2003_153023"});
    // The same second under the other naming scheme, whose two-second steps turn 23 into 22.
    EXPECT_EQ(timestampName(odd, clock), "07-04-2003_153022");
}

// The host's zone set for one test, and put back with the one in force before.
class HostZone {
public:
    // tzset() must follow the change of TZ: the C library may otherwise go on using the zone it
    // read earlier.
    explicit HostZone(const std::string& zone) {
        m_environment.emplace();
        m_environment->set("TZ", zone);
        tzset();
    }
    ~HostZone() {
        // The old TZ has to be back before tzset() reads it, or the test's zone would stay in
        // force for later tests.
        m_environment.reset();
        tzset();
    }
    // The zone belongs to the whole process, so a copy going out of scope could undo it while the
    // first is still in use.
    HostZone(const HostZone&) = delete;
    HostZone& operator=(const HostZone&) = delete;

private:
    // Optional so that the destructor can end it early: a plain member would be destroyed only
    // after the destructor's body, too late for its tzset().
    std::optional<test::ScopedEnvironment> m_environment;
};

TEST(NameTemplate, ReadsLocalTimeInTheHostsZoneByDefault) {
    // POSIX zone strings count westward, so -9 means nine hours ahead of UTC.
    const HostZone zone("JST-9");  // UTC+9 all year, so the offset in force now is known
    // No clock is passed, which is the point of the test: 08:09:10 UTC must come out as 17:09:10.
    const std::variant<Parts, std::string> result =
        parsed("%Y-%m-%d_%H%M%S").expand({GameType::Ut, "Shot", at(kJune2005)});
    EXPECT_EQ(std::get<Parts>(result), Parts{"2005-06-07_170910"});
}

// These templates all parse, since {name} counts there as only 4 bytes and its content is unknown;
// the refusal comes once the real facts are filled in.
TEST(NameTemplate, RefusesWhatAScreenshotWouldMakeOfIt) {
    const std::string name255(kMaxNameBytes, 'n');
    const std::string name230(kMaxStemBytes + 1, 'n');
    // 16 folders of 253 bytes and the stem "x" make 4092 bytes with its extension, number and NUL.
    const std::string sixteenFolders = repeated(16, "{name}/") + "x";
    // With 253 bytes a name the path fits. With 254 it takes 16 * 255 + 1 + 26 + 1 = 4108 bytes,
    // so the path limit refuses it although each folder name is still within 255.
    const std::string name253(253, 'n');
    Parts sixteen253(16, name253);
    sixteen253.push_back("x");
    // The text is a plain pointer, so sixteenFolders must outlive the table.
    struct Case {
        const char* text;
        TemplateFacts facts;
        Parts expected;
    } const cases[] = {
        {"{game}/{name}",
         {GameType::NoneSelected, "Shot0001", at(0)},
         {"refused: The name template's {game} names no game: none is chosen"}},
        {"%Y/{name}",
         {GameType::Ut, "Shot0001", at(253402300800)},
         {"refused: The screenshot's last-write time is outside the years 1 to 9999 that the "
          "name template writes"}},
        {"{name}",
         {GameType::Ut, "", at(0)},
         {"refused: The name template makes an empty file name from this screenshot"}},
        {"{name}/x",
         {GameType::Ut, "", at(0)},
         {"refused: The name template makes an empty folder name from this screenshot"}},
        {"{name}/x",
         {GameType::Ut, "..", at(0)},
         {"refused: The name template makes \"..\" a folder name from this screenshot, which "
          "would lead out of the destination folder"}},
        {"{name}",
         {GameType::Ut, ".", at(0)},
         {"refused: The name template makes \".\" a file name from this screenshot, which names "
          "no folder or file of its own"}},
        // Pieces that are no "." or ".." alone may make one together.
        {".{name}/x",
         {GameType::Ut, ".", at(0)},
         {"refused: The name template makes \"..\" a folder name from this screenshot, which "
          "would lead out of the destination folder"}},
        {"{name}/x",
         {GameType::Ut, "../..", at(0)},
         {"refused: The name template makes \"../..\" a folder name from this screenshot, but a "
          "name cannot hold \"/\""}},
        {"a{name}",
         {GameType::Ut, "b\0c"s, at(0)},
         {"refused: The name template makes a file name holding a NUL character from this "
          "screenshot"}},
        {"{name}/x", {GameType::Ut, name255, at(0)}, {name255, "x"}},
        {"{name}n/x",
         {GameType::Ut, name255, at(0)},
         {"refused: The name template makes a folder name of 256 bytes from this screenshot, "
          "more than the 255 a name may hold"}},
        {"{name}", {GameType::Ut, name230.substr(1), at(0)}, {name230.substr(1)}},
        {"{name}",
         {GameType::Ut, name230, at(0)},
         {"refused: The name template makes a file name of 230 bytes from this screenshot, more "
          "than the 229 a file's name may hold before its extension and number"}},
        {sixteenFolders.c_str(), {GameType::Ut, name253, at(0)}, sixteen253},
        {sixteenFolders.c_str(),
         {GameType::Ut, std::string(254, 'n'), at(0)},
         {"refused: The name template makes a path of 4108 bytes with the file's extension and "
          "number, more than the 4096 a path may hold"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.text, c.facts, FixedOffsetClock(0)), c.expected) << c.text;
    }
}

// Guards the 229-byte stem limit: a format with a longer extension could otherwise let through a
// stem whose numbered result no longer fits in a name.
TEST(NameTemplate, KeepsRoomForEveryExtensionAndAnyNumber) {
    // All bits set gives 18446744073709551615, 20 digits, so the number takes 21 bytes with its
    // underscore.
    const std::string largestNumber = "_" + std::to_string(~std::uint64_t{0});
    for (OutputFormat format : kOutputFormats) {
        EXPECT_LE(formatExtension(format).size() + largestNumber.size(), kStemRoomBytes)
            << formatExtension(format);
    }
}

}  // namespace
}  // namespace pelliwick
