// The radio group's selection from code and by the user.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/radiogroup.h"

using pelliwick::gui::RadioGroup;

namespace {

int checkedItem(const RadioGroup& group) {
    int checked = -1;
    for (int i = 0; i < group.count(); ++i) {
        if (group.item(i)->isChecked()) {
            EXPECT_EQ(checked, -1) << "two items checked";
            checked = i;
        }
    }
    return checked;
}

}  // namespace

TEST(RadioGroup, SelectionFromCodeFollowsTheRule) {
    const struct {
        int start;
        int requested;
        int selected;
        bool handlerRuns;
    } cases[] = {
        {0, 2, 2, true},     // a real change
        {2, 2, 2, false},    // the same value changes nothing
        {1, -5, -1, false},  // below -1: nothing selected, no handler
        {-1, -1, -1, false}, {-1, -5, -1, false},
        {0, 7, 2, true},  // at or above the count: the last item
        {2, 7, 2, false},    {-1, 0, 0, true},
    };
    for (const auto& c : cases) {
        RadioGroup group("Options", {"a", "b", "c"});
        group.setItemIndex(c.start);
        QSignalSpy clicks(&group, &RadioGroup::itemClicked);
        group.setItemIndex(c.requested);
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.requested);
        EXPECT_EQ(group.itemIndex(), c.selected);
        EXPECT_EQ(checkedItem(group), c.selected);
        EXPECT_EQ(clicks.count(), c.handlerRuns ? 1 : 0);
    }
}

TEST(RadioGroup, HandlerSeesTheNewSelection) {
    RadioGroup group("Options", {"a", "b"});
    int seen = -2;
    QObject::connect(&group, &RadioGroup::itemClicked, [&] { seen = group.itemIndex(); });
    group.setItemIndex(1);
    EXPECT_EQ(seen, 1);
}

TEST(RadioGroup, UserClicksRunTheHandlerOnlyOnARealChange) {
    RadioGroup group("Options", {"a", "b", "c"});
    group.setItemIndex(0);
    group.resize(200, 100);
    group.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    QSignalSpy clicks(&group, &RadioGroup::itemClicked);
    // On the indicator: the rest of a stretched item's width is not part of the button.
    const QPoint indicator(6, group.item(0)->height() / 2);
    QTest::mouseClick(group.item(2), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(group.item(2), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(clicks.count(), 1);

    // After clearing from code, a click selects again.
    group.setItemIndex(-1);
    EXPECT_EQ(checkedItem(group), -1);
    QTest::mouseClick(group.item(1), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(RadioGroup, IsOneTabStopAtTheSelectedItem) {
    RadioGroup group("Options", {"a", "b", "c"});
    group.setItemIndex(1);
    EXPECT_TRUE(group.item(1)->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(group.item(0)->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(group.item(2)->focusPolicy() & Qt::TabFocus);
    group.setItemIndex(-1);
    EXPECT_TRUE(group.item(0)->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(group.accessibleName(), "Options");
}
