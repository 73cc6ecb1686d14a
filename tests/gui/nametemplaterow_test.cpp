// The window's name template row with real widgets: the example that follows the template, the
// game and the format as they change, a refused template shown and refusing the run, and the
// template and Keep the original saved as the window goes and shown at the next start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>

#include "bitmapfile.h"
#include "fakedialogs.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "gui/nametemplaterow.h"
#include "gui/outputformatrow.h"
#include "gui/radiogroup.h"
#include "support/files.h"
#include "support/tempdir.h"

using pelliwick::Choices;
using pelliwick::ConversionMode;
using pelliwick::GameType;
using pelliwick::OutputFormat;
using pelliwick::gui::MainWindow;

namespace {

class NameTemplateRowTest : public testing::Test {
protected:
    void SetUp() override {
        Choices choices = form.choices();
        choices.mode = ConversionMode::ToDestination;
        form.setChoices(choices);
    }

    QString example() const { return row.example()->text(); }
    bool refused() const { return row.example()->property("refused").toBool(); }

    FakeDialogs dialogs;
    MainWindow form{dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly};
    pelliwick::gui::NameTemplateRow& row = *form.widgets().nameRow;
};

// Typed a character at a time, the example says at each step what the template makes of the
// example screenshot, or why it makes nothing; the model takes the text as typed.
TEST_F(NameTemplateRowTest, TheExampleFollowsTheTextAsItIsTyped) {
    EXPECT_EQ(row.edit()->placeholderText(), "such as {game}/%Y/%m/%Y-%m-%d_%H%M%S");
    EXPECT_EQ(example(), "");
    QSignalSpy changed(&form, &MainWindow::choicesChanged);
    const struct {
        const char* typed;
        QString example;
        bool refused;
    } steps[] = {
        {"{", "The name template holds a \"{\" with no \"}\" after it in the same name.", true},
        {"game}", "Shot00001.bmp \u2192 Unreal Tournament 2003.jpg", false},
        {"/", "The name template ends with \"/\": the file's name is missing after it.", true},
        {"%Y/%m/%Y-%m-%d_%H%M%S",
         "Shot00001.bmp \u2192 Unreal Tournament 2003/2005/06/2005-06-07_080910.jpg", false},
    };
    QString text;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        QTest::keyClicks(row.edit(), step.typed);
        text += step.typed;
        EXPECT_EQ(example(), step.example);
        EXPECT_EQ(refused(), step.refused);
        EXPECT_EQ(row.example()->toolTip(), step.example);  // shown whole where it is cut
        EXPECT_EQ(QString::fromStdString(form.choices().nameTemplate), text);
    }
    EXPECT_EQ(changed.count(), text.size());
    row.edit()->clear();
    EXPECT_EQ(example(), "");
    EXPECT_TRUE(form.choices().nameTemplate.empty());
}

// The example reads the game and the format chosen, whether the user changes them or the model
// does; a move keeps the screenshot's own extension, as it converts nothing.
TEST_F(NameTemplateRowTest, TheExampleFollowsTheGameTheFormatAndTheMode) {
    const struct {
        const char* nameTemplate;
        GameType game;
        OutputFormat format;
        ConversionMode mode;
        QString example;
        bool refused;
    } cases[] = {
        {"{game}/%Y/%m/%Y-%m-%d_%H%M%S", GameType::Ut, OutputFormat::Webp,
         ConversionMode::ToDestination,
         "Shot00001.bmp \u2192 Unreal Tournament/2005/06/2005-06-07_080910.webp", false},
        {"{game}/%Y/%m/%Y-%m-%d_%H%M%S", GameType::Ut2003, OutputFormat::Jxl,
         ConversionMode::NoneSelected,
         "Shot00001.bmp \u2192 Unreal Tournament 2003/2005/06/2005-06-07_080910.jxl", false},
        {"{name}_%%%S", GameType::Ut, OutputFormat::Png, ConversionMode::ToDestination,
         "Shot00001.bmp \u2192 Shot00001_%10.png", false},
        {"%d.%m.%Y", GameType::Ut, OutputFormat::Avif, ConversionMode::Move,
         "Shot00001.bmp \u2192 07.06.2005.bmp", false},
        {"{game}/{name}", GameType::NoneSelected, OutputFormat::Jpeg, ConversionMode::Move,
         "The name template's {game} names no game: none is chosen.", true},
        {"../up", GameType::Ut, OutputFormat::Jpeg, ConversionMode::ToDestination,
         "The name template holds \"..\", which would lead out of the destination folder.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameTemplate);
        Choices choices = form.choices();
        choices.nameTemplate = c.nameTemplate;
        choices.gameType = c.game;
        choices.format = c.format;
        choices.mode = c.mode;
        form.setChoices(choices);
        EXPECT_EQ(row.edit()->text(), c.nameTemplate);
        EXPECT_EQ(example(), c.example);
        EXPECT_EQ(refused(), c.refused);
    }

    // And from the widgets themselves.
    row.edit()->setText("{game}/%H%M%S");
    form.widgets().gameTypes->item(0)->click();
    EXPECT_EQ(example(), "Shot00001.bmp \u2192 Unreal Tournament 2003/080910.jpg");
    QComboBox* formats = form.widgets().formatRow->formatBox();
    formats->setCurrentIndex(formats->findData(static_cast<int>(OutputFormat::Webp)));
    EXPECT_EQ(example(), "Shot00001.bmp \u2192 Unreal Tournament 2003/080910.webp");
    form.widgets().gameTypes->item(1)->click();
    EXPECT_EQ(example(), "Shot00001.bmp \u2192 Unreal Tournament/080910.webp");
}

// Go with a refused template in force says why in the error box and touches nothing: no
// screenshot, and no question about the destination that is not there. Beside the screenshots
// the template names nothing, and the run goes.
TEST_F(NameTemplateRowTest, GoWithARefusedTemplateSaysWhyAndTouchesNothing) {
    const pelliwick::test::TempDir tmp;
    const QString game = QString::fromStdString(tmp / "game");
    ASSERT_TRUE(QDir().mkpath(game + "/System"));
    writeBitmap(game + "/System/Shot00001.bmp", 5, 3);
    form.widgets().gameFolder->setText(game);
    form.widgets().destination->setText(QString::fromStdString(tmp / "missing"));
    row.edit()->setText("shots//%Y");
    for (const int mode : {1, 2, -1}) {
        SCOPED_TRACE(mode);
        Choices choices = form.choices();
        choices.mode = pelliwick::conversionModeAt(mode);
        form.setChoices(choices);
        dialogs.errors.clear();
        form.widgets().goButton->click();
        EXPECT_FALSE(form.runGoing());
        EXPECT_EQ(dialogs.errors,
                  QStringList{"The name template holds \"//\": a folder's name is missing between "
                              "them"});
        EXPECT_TRUE(dialogs.questions.isEmpty());
        EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
        EXPECT_TRUE(QFileInfo::exists(game + "/System/Shot00001.bmp"));
    }

    Choices choices = form.choices();
    choices.mode = ConversionMode::Here;
    form.setChoices(choices);
    dialogs.errors.clear();
    form.widgets().goButton->click();
    form.waitForRun();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(game + "/System/Shot00001.jpg"));
}

// A window closed with a template and Keep the original ticked keeps both in the settings file,
// and the next one opens showing them.
TEST(NameTemplateSaved, TheTemplateAndKeepTheOriginalComeBackAtTheNextStart) {
    const pelliwick::test::TempDir tmp;
    const std::string settings = tmp / "pelliwick.INI";
    FakeDialogs dialogs;
    const auto open = [&] {
        return std::make_unique<MainWindow>(
            dialogs, pelliwick::StartupEnvironment{tmp / "pelliwick",
                                                   {settings, "pelliwick Settings"},
                                                   pelliwick::WinePrefix(tmp / "no-prefix")});
    };
    auto form = open();
    form->widgets().modes->item(1)->click();
    form->widgets().nameRow->edit()->setText("{game}/%Y/%Y-%m-%d_%H%M%S");
    form->widgets().keepOriginalBox->click();
    form.reset();
    const std::string saved = pelliwick::test::readFile(settings);
    EXPECT_NE(saved.find("\r\nTemplate={game}/%Y/%Y-%m-%d_%H%M%S\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nKeepOriginal=1\r\n"), std::string::npos) << saved;

    form = open();
    EXPECT_EQ(form->widgets().nameRow->edit()->text(), "{game}/%Y/%Y-%m-%d_%H%M%S");
    EXPECT_TRUE(form->widgets().keepOriginalBox->isChecked());
    EXPECT_TRUE(form->widgets().keepOriginalBox->isEnabled());
    EXPECT_FALSE(form->widgets().renameBox->isEnabled());
    EXPECT_EQ(form->choices().nameTemplate, "{game}/%Y/%Y-%m-%d_%H%M%S");
    EXPECT_TRUE(form->choices().keepOriginal);

    // Emptied, the template goes from the file: the next start has none.
    form->widgets().nameRow->edit()->clear();
    form.reset();
    EXPECT_EQ(pelliwick::test::readFile(settings).find("Template="), std::string::npos);
    form = open();
    EXPECT_EQ(form->widgets().nameRow->edit()->text(), "");
    EXPECT_TRUE(form->widgets().renameBox->isEnabled());
}

}  // namespace
