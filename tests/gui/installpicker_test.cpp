// The list Search offers when it finds the selected game in more than one folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "fakedialogs.h"
#include "gui/installpicker.h"
#include "gui/mainwindow.h"
#include "support/gamehomes.h"
#include "support/tempdir.h"

using pelliwick::gui::MainWindow;

namespace {

using pelliwick::FoundInstall;
using pelliwick::GameType;

// Two folders of the same game drive the install picker, first as a dialog and then through the
// main window's Search button. The dialog test compares rows with this list, takes or cancels one
// and reads back its index. The window test lays out real game folders, lets FakeDialogs return
// the index, and checks which folder ends up in the choices.
const std::vector<FoundInstall> kTwoInstalls{
    {GameType::Ut, "/home/ann/.wine/drive_c/UnrealTournament/", "wine"},
    {GameType::Ut, "/home/ann/.local/share/OldUnreal/UnrealTournament", "native"},
};

TEST(InstallPicker, ShowsEachFolderWithItsSourceAndGivesTheRowTaken) {
    const struct {
        const char* what;
        // A value of -1 leaves the list as it opened, so the first case proves that a row is
        // already selected and OK alone gives index 0.
        int select;
        bool accept;
        std::optional<std::size_t> picked;
    } cases[] = {
        {"OK on the first row, selected at the start", -1, true, 0},
        {"OK on the second row", 1, true, 1},
        {"Cancel", 1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picker = pelliwick::gui::makeInstallPicker(nullptr, "pelliwick", kTwoInstalls);
        auto* list = picker->findChild<QTreeWidget*>("InstallList");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // Column 0 is the folder and column 1 its source, in the order of the list passed in. The
        // index returned is only useful to a caller if that order is kept.
        for (int row = 0; row < 2; ++row) {
            const FoundInstall& install = kTwoInstalls[static_cast<std::size_t>(row)];
            EXPECT_EQ(list->topLevelItem(row)->text(0).toStdString(), install.folder);
            EXPECT_EQ(list->topLevelItem(row)->text(1).toStdString(), install.source);
        }
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        if (c.select >= 0) {
            // In the Cancel case the second row is selected first, so a picker that reported the
            // current row regardless of the button would give 1 where nullopt is expected.
            list->setCurrentItem(list->topLevelItem(c.select));
        }
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        buttons->button(c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(pelliwick::gui::pickedInstall(*picker), c.picked);
    }
}

// Two installs of UT, in ~/.wine and from the community installer: Search asks which one.
TEST(InstallPicker, SearchWithTwoInstallsOffersTheChoice) {
    const pelliwick::test::TempDir tmp;
    const std::string wine =
        pelliwick::test::layOutRegisteredGame(tmp, "home/.wine", 1, "UnrealTournament");
    const std::string native = pelliwick::test::layOutGameFolder(
        tmp, "home/.local/share/OldUnreal/UnrealTournament", "System/ut-bin");
    const struct {
        std::optional<std::size_t> pick;
        std::string gameDirectory;
    } cases[] = {{1, native}, {std::nullopt, "/before/"}};
    for (const auto& c : cases) {
        FakeDialogs dialogs;
        dialogs.pickedInstall = c.pick;
        pelliwick::StartupEnvironment environment{tmp / "pelliwick",
                                                  {tmp / "pelliwick.INI", "pelliwick Settings"},
                                                  pelliwick::WinePrefix(tmp / "home/.wine")};
        environment.places = {{"", tmp / "home"}, "", "", ""};
        MainWindow form(dialogs, environment, nullptr, MainWindow::Lifecycle::WidgetsOnly);
        pelliwick::Choices choices = form.choices();
        choices.gameType = GameType::Ut;
        choices.gameDirectory = "/before/";
        form.setChoices(choices);
        // Brings up the Search button, which stays hidden until the window is told that the game
        // choice is not fixed.
        form.gameChoiceFixed(false);
        QTest::mouseClick(form.widgets().searchButton, Qt::LeftButton);
        ASSERT_EQ(dialogs.installChoices.size(), 1u);
        EXPECT_EQ(dialogs.installChoices[0],
                  (std::vector<FoundInstall>{{GameType::Ut, wine, "wine"},
                                             {GameType::Ut, native, "native"}}));
        EXPECT_EQ(form.choices().gameDirectory, c.gameDirectory);
        // The information box is for a search that found nothing; cancelling a list that was
        // offered must not raise it.
        EXPECT_TRUE(dialogs.informations.isEmpty());
    }
}

}  // namespace
