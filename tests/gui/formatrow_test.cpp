// The window's output format row with real widgets: where it stands, the model it sets, the
// quality following the format, and the choice saved as the window goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <memory>

#include "fakedialogs.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "gui/outputformatrow.h"
#include "gui/radiogroup.h"
#include "support/files.h"
#include "support/tempdir.h"

using pelliwick::Choices;
using pelliwick::OutputFormat;
using pelliwick::gui::MainWindow;

namespace {

class FormatRowTest : public testing::Test {
protected:
    FakeDialogs dialogs;
    MainWindow form{dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly};
    pelliwick::gui::OutputFormatRow& row = *form.widgets().formatRow;
};

TEST_F(FormatRowTest, StandsBelowTheOptionsWithTheFormatsByName) {
    const QRect options = form.widgets().modes->geometry();
    const QRect autoConvert = form.widgets().autoConvertBox->geometry();
    EXPECT_GT(row.geometry().top(), autoConvert.bottom());
    EXPECT_GT(row.geometry().top(), options.bottom());
    EXPECT_LE(row.geometry().bottom(), form.clientArea()->height() - 1);
    QStringList names;
    for (int i = 0; i < row.formatBox()->count(); ++i) {
        names.append(row.formatBox()->itemText(i));
    }
    EXPECT_EQ(names, (QStringList{"JPEG", "PNG", "WebP", "AVIF", "JPEG XL"}));
    EXPECT_EQ(row.formatBox()->currentText(), "JPEG");
    EXPECT_EQ(row.qualityBox()->value(), 90);
    EXPECT_TRUE(row.qualityBox()->isEnabled());
    EXPECT_FALSE(row.timeBox()->isChecked());
}

// Each change by the user is one choicesChanged with the model as the row shows it; another format
// starts from its default quality, which the model keeps as none; PNG takes no quality.
TEST_F(FormatRowTest, ChoosingSetsTheModelAndTheQualityFollowsTheFormat) {
    QSignalSpy changed(&form, &MainWindow::choicesChanged);
    row.formatBox()->setCurrentIndex(2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(form.choices().format, OutputFormat::Webp);
    EXPECT_FALSE(form.choices().quality.has_value());
    EXPECT_EQ(row.qualityBox()->value(), 91);

    row.qualityBox()->setValue(70);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(form.choices().quality, 70);

    row.formatBox()->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(form.choices().format, OutputFormat::Png);
    EXPECT_FALSE(form.choices().quality.has_value());
    EXPECT_FALSE(row.qualityBox()->isEnabled());

    row.timeBox()->click();
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(form.choices().timeInPicture);

    // The model shown, with nothing said back but the one change.
    Choices choices = form.choices();
    choices.format = OutputFormat::Avif;
    choices.quality = 60;
    choices.timeInPicture = false;
    form.setChoices(choices);
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(row.formatBox()->currentText(), "AVIF");
    EXPECT_EQ(row.qualityBox()->value(), 60);
    EXPECT_TRUE(row.qualityBox()->isEnabled());
    EXPECT_FALSE(row.timeBox()->isChecked());
    EXPECT_EQ(form.choices(), choices);
}

// A quality typed out of range stays as typed while the box is being edited, and is refused aloud
// when the box is left or Enter pressed: the box and the model keep the last quality, the status
// bar gives the range, and the Enter starts no run. A quality in range is simply taken.
TEST_F(FormatRowTest, AQualityOutOfRangeIsRefusedAloud) {
    form.widgets().gameFolder->setText("/nonexistent-game-folder");
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSpinBox* quality = row.qualityBox();
    const struct {
        const char* typed;
        Qt::Key leaving;
        int kept;
        QString status;
    } cases[] = {
        {"150", Qt::Key_Tab, 90, "The quality goes from 1 to 100: 150 was refused."},
        {"0", Qt::Key_Tab, 90, "The quality goes from 1 to 100: 0 was refused."},
        {"75", Qt::Key_Tab, 75, ""},
        {"101", Qt::Key_Return, 75, "The quality goes from 1 to 100: 101 was refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        form.widgets().status->clear();
        quality->setFocus(Qt::TabFocusReason);
        quality->selectAll();
        QTest::keyClicks(quality, c.typed);
        EXPECT_EQ(quality->cleanText(), c.typed);
        // Marked while it stands there.
        const QColor shown = quality->findChild<QLineEdit*>()->palette().color(QPalette::Text);
        EXPECT_EQ(shown == QColor(Qt::red), !c.status.isEmpty());
        QTest::keyClick(quality, c.leaving);
        form.waitForRun();
        EXPECT_EQ(quality->value(), c.kept);
        EXPECT_EQ(form.choices().quality.value_or(90), c.kept);
        EXPECT_EQ(form.widgets().status->text(), c.status);
    }
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // A press on Go that leaves a refused quality starts nothing: the refusal stays in sight.
    quality->setFocus(Qt::TabFocusReason);
    quality->selectAll();
    QTest::keyClicks(quality, "200");
    QTest::mousePress(form.widgets().goButton, Qt::LeftButton);
    EXPECT_FALSE(form.widgets().goButton->isDown());
    QTest::mouseRelease(form.widgets().goButton, Qt::LeftButton);
    EXPECT_FALSE(form.runGoing());
    EXPECT_EQ(form.widgets().status->text(), "The quality goes from 1 to 100: 200 was refused.");
    EXPECT_EQ(quality->value(), 75);
}

TEST(FormatRowSaved, TheChoiceIsSavedAsTheWindowGoes) {
    const pelliwick::test::TempDir tmp;
    const std::string settings = tmp / "pelliwick.INI";
    FakeDialogs dialogs;
    auto form = std::make_unique<MainWindow>(
        dialogs, pelliwick::StartupEnvironment{tmp / "pelliwick",
                                               {settings, "pelliwick Settings"},
                                               pelliwick::WinePrefix(tmp / "no-prefix")});
    form->widgets().formatRow->formatBox()->setCurrentIndex(4);
    form->widgets().formatRow->qualityBox()->setValue(80);
    form.reset();
    const std::string saved = pelliwick::test::readFile(settings);
    EXPECT_NE(saved.find("\r\nFormat=jxl\r\nQuality=80\r\n"), std::string::npos) << saved;
}

}  // namespace
