// A choice read from a radio index is clamped to its group as selecting the index would be.
#include "choices/choices.h"

#include <gtest/gtest.h>

namespace pelliwick {
namespace {

TEST(Choices, ReadFromARadioIndexClampedToTheGroup) {
    struct Case {
        int index;
        ConversionMode mode;
        GameType type;
    } const cases[] = {
        {-7, ConversionMode::NoneSelected, GameType::NoneSelected},
        {-1, ConversionMode::NoneSelected, GameType::NoneSelected},
        {0, ConversionMode::Here, GameType::Ut2003},
        {1, ConversionMode::ToDestination, GameType::Ut},
        {2, ConversionMode::Move, GameType::Ut},
        {7, ConversionMode::Move, GameType::Ut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(conversionModeAt(c.index), c.mode);
        EXPECT_EQ(gameTypeAt(c.index), c.type);
        EXPECT_EQ(conversionModeAt(indexOf(c.mode)), c.mode);
    }
}

}  // namespace
}  // namespace pelliwick
