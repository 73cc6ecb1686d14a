// The dialogs that show a list: every column shows its whole text, a deep Wine path included, on a
// screen of 1920 × 1080 at a scale of 100 % and of 200 % (the two runs of these tests that
// CMakeLists.txt adds, each on a screen of its own size); and a size the user leaves a dialog at
// is the size it opens at next.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "gui/dialogs.h"
#include "gui/installpicker.h"

namespace {

const QString kDeepPath = QStringLiteral(
    "/home/annabel-lee/.local/share/wineprefixes/unreal-tournament-2003/drive_c/UT2003/System/"
    "Shot00001.bmp");

std::unique_ptr<QDialog> screenshotsLeft() {
    return pelliwick::gui::makeUnhandledScreenshotsDialog(
        nullptr, "Pelliwick",
        {{kDeepPath, true,
          "Cannot create file /home/annabel-lee/Pictures/Shot00001.jpg: "
          "Permission denied"},
         {"/g/System/Shot00002.bmp", false, "It is still being written"}});
}

std::unique_ptr<QDialog> installsFound() {
    return pelliwick::gui::makeInstallPicker(
        nullptr, "Pelliwick",
        {{pelliwick::GameType::Ut2003, kDeepPath.section('/', 0, -3).toStdString(), "wine"},
         {pelliwick::GameType::Ut, "/home/annabel-lee/Games/ut", "playonlinux"}});
}

TEST(ListDialogs, EveryColumnShowsItsWholeText) {
    const std::function<std::unique_ptr<QDialog>()> makers[] = {screenshotsLeft, installsFound};
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1920) {
        GTEST_SKIP() << "a screen narrower than 1920 at its scale; run on one by the tests "
                        "ending in _at_100_percent and _at_200_percent";
    }
    for (const auto& make : makers) {
        const auto dialog = make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const auto* list = dialog->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        SCOPED_TRACE(dialog->objectName().toStdString());
        // A cell's text is drawn whole when it fits between the cell's margins.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            for (int column = 0; column < list->columnCount(); ++column) {
                const QString text = list->topLevelItem(row)->text(column);
                EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + margins,
                          list->columnWidth(column))
                    << text.toStdString() << " is cut";
            }
        }
        EXPECT_GE(list->viewport()->width(), list->header()->length() - 1)
            << "the columns run past the list's edge";
        EXPECT_LE(dialog->frameGeometry().width(), dialog->screen()->availableGeometry().width());
        EXPECT_TRUE(dialog->isSizeGripEnabled());
    }
}

TEST(ListDialogs, OpenAtTheSizeTheUserLeftThem) {
    auto first = screenshotsLeft();
    first->resize(first->width() + 37, first->height() + 53);
    const QSize left = first->size();
    first->done(QDialog::Rejected);
    EXPECT_EQ(screenshotsLeft()->size(), left);
    EXPECT_NE(installsFound()->size(), left) << "each kind of dialog remembers its own";
}

}  // namespace
