#include "os/userfolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace pelliwick {
namespace {

// Settings and the Wine prefix both go by this one rule, so a relative $HOME, which would move with
// the working folder, must not reach either.
TEST(HomeFolder, TakesAnAbsoluteHomeElseThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    const std::string fromDatabase = entry && entry->pw_dir ? entry->pw_dir : "";
    const char* saved = getenv("HOME");
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;

    const struct {
        const char* home;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {"/elsewhere/home", "/elsewhere/home"},
        {"relative/home", fromDatabase},
        {"", fromDatabase},
        {nullptr, fromDatabase},
    };
    for (const auto& c : cases) {
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(homeFolder(), c.expected) << (c.home ? c.home : "(unset)");
    }
    old ? setenv("HOME", old->c_str(), 1) : unsetenv("HOME");
}

// Only a "~" standing alone or before a "/" is the home: the rest is a path like any other.
TEST(HomeFolder, ALeadingTildeIsTheHome) {
    const char* saved = getenv("HOME");
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* home;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"/h/me", "~/Pictures/odd", "/h/me/Pictures/odd"},
        {"/h/me", "~", "/h/me"},
        {"/h/me", "~/", "/h/me/"},
        {"/h/me/", "~/x", "/h/me/x"},
        {"/", "~/x", "/x"},
        {"/h/me", "~other/x", "~other/x"},
        {"/h/me", "a/~/x", "a/~/x"},
        {"/h/me", "/abs/~", "/abs/~"},
        {"/h/me", "", ""},
        {"/h/me", "~~", "~~"},
    };
    for (const auto& c : cases) {
        setenv("HOME", c.home, 1);
        EXPECT_EQ(withHomeExpanded(c.typed), c.expected) << c.home << " " << c.typed;
    }
    old ? setenv("HOME", old->c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace pelliwick
