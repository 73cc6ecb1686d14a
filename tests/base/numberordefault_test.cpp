#include "base/numberordefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace pelliwick {
namespace {

constexpr std::int32_t kDefault = 77;

TEST(NumberOrDefault, ConvertsOrFallsBack) {
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        // decimal and the edges of the signed 32-bit range
        {"0", 0},
        {"00012", 12},
        {"+5", 5},
        {"-0", 0},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"2147483648", kDefault},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        // every hexadecimal marker, either case of digits, taken as a 32-bit pattern
        {"$FF", 255},
        {"$ff", 255},
        {"x1F", 31},
        {"X1f", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"$7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"$FFFFFFFF", -1},
        {"0x000000001", 1},
        {"$100000000", kDefault},
        // a marker or a sign with nothing after it, or both together
        {"$", kDefault},
        {"0x", kDefault},
        {"-", kDefault},
        {"+", kDefault},
        {"-$1", kDefault},
        {"+0x1", kDefault},
        // leading blanks are skipped, nothing else is
        {"   12", 12},
        {"  -3", -3},
        {"  $A", 10},
        {"12 ", kDefault},
        {"- 3", kDefault},
        {"", kDefault},
        {"   ", kDefault},
        // no whole number
        {"abc", kDefault},
        {"1.5", kDefault},
        {"$G", kDefault},
        {"12abc", kDefault},
        {"true", kDefault},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberOrDefault(c.text, kDefault), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace pelliwick
