// The main window with real widgets: its controls, the invariants between them, its handlers and
// the ways the program ends.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QRegularExpression>

#include <QMap>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bitmapfile.h"
#include "fakedialogs.h"
#include "gui/dialogs.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "gui/nametemplaterow.h"
#include "gui/outputformatrow.h"
#include "gui/radiogroup.h"
#include "gui/runcontroller.h"
#include "os/filesystem.h"
#include "support/folderholder.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

using pelliwick::gui::Answer;

using pelliwick::gui::MainWindow;
using pelliwick::gui::MainWindowLayout;

namespace {

// Records the status texts the window shows.
class RecordingForm : public MainWindow {
public:
    // The connection is made after the base constructor has finished, so the record starts with
    // the first status text sent after construction. Texts are kept in order, repeats included.
    RecordingForm(pelliwick::gui::Dialogs& dialogs, QWidget* parent, Lifecycle lifecycle)
        : MainWindow(dialogs, parent, lifecycle) {
        connect(this, &MainWindow::statusChanged, this,
                [this](const QString& text) { statusTexts.push_back(text.toStdString()); });
    }
    std::vector<std::string> statusTexts;
};

class MainWindowTest : public testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs against a
    // missing window or folder.
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        form =
            std::make_unique<RecordingForm>(dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly);
    }

    QString tempPath(const QString& relative = {}) const {
        return relative.isEmpty() ? m_temp.path() : m_temp.filePath(relative);
    }

    // Keyboard focus goes to widgets of the active window, so tests that read focusWidget or tab
    // between controls call this first. The assertion leaves this helper but not the calling test.
    void showAndActivate() {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A game folder with `count` screenshots in its system folder.
    QString gameFolderWith(int count) {
        // The names count from 1 and are padded to four digits, so a count of 2 gives Shot0001.bmp
        // and Shot0002.bmp. The folder is "system" in lower case, which lets tests type it in
        // another case.
        const QString game = tempPath("game");
        EXPECT_TRUE(QDir().mkpath(game + "/system"));
        for (int i = 1; i <= count; ++i) {
            writeBitmap(game + QString("/system/Shot%1.bmp").arg(i, 4, 10, QChar('0')), 5, 3);
        }
        return game;
    }

    // Sends the focus-out event straight to the field, so the window need not be shown or active.
    // The reason is passed along because the window asks its question for some reasons and not for
    // others.
    void leaveDestinationField(Qt::FocusReason reason = Qt::TabFocusReason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(form->widgets().destination, &out);
    }

    // Selecting from code: the model set, the widgets following under the selection rule.
    void selectMode(int index) {
        // setChoices takes the whole set of choices, so the current set is read, one field changed
        // and all of it handed back; the other fields keep their values. Tests also pass indexes
        // outside the list: 7 and 9 land on the last item and -5 clears the selection.
        pelliwick::Choices choices = form->choices();
        choices.mode = pelliwick::conversionModeAt(index);
        form->setChoices(choices);
    }
    void selectType(int index) {
        pelliwick::Choices choices = form->choices();
        choices.gameType = pelliwick::gameTypeAt(index);
        form->setChoices(choices);
    }

    // Rendered at the label's size and at the window's pixel ratio, because the images are
    // compared pixel by pixel and another scale would make the same icon differ.
    QImage iconImage(int index) const {
        return form->widgets()
            .gameIcons.at(index)
            .pixmap(QSize(32, 32), form->devicePixelRatioF())
            .toImage();
    }

    void expectInvariants() {
        EXPECT_EQ(form->widgets().destination->isEnabled(), indexOf(form->choices().mode) > 0);
        EXPECT_EQ(form->widgets().destination->label()->isEnabled(),
                  form->widgets().destination->isEnabled());
        EXPECT_EQ(form->widgets().browseButton->isEnabled(),
                  form->widgets().destination->isEnabled());
        EXPECT_EQ(form->widgets().formatRow->isEnabled(),
                  form->choices().mode != pelliwick::ConversionMode::Move);
        // A template names results under the destination; only the conversion into it deletes
        // the screenshots it converts, and so has originals to keep.
        const pelliwick::ConversionMode mode = form->choices().mode;
        EXPECT_EQ(form->widgets().nameRow->isEnabled(), mode != pelliwick::ConversionMode::Here);
        EXPECT_EQ(form->widgets().renameBox->isEnabled(),
                  form->choices().nameTemplate.empty() || mode == pelliwick::ConversionMode::Here);
        EXPECT_EQ(form->widgets().keepOriginalBox->isEnabled(),
                  mode == pelliwick::ConversionMode::ToDestination ||
                      mode == pelliwick::ConversionMode::NoneSelected);
        const int type = indexOf(form->choices().gameType);
        ASSERT_TRUE(type == 0 || type == 1);
        EXPECT_EQ(form->widgets().gameIcon->pixmap().toImage(), iconImage(type));
        EXPECT_EQ(form->widgets().searchButton->text(),
                  type == 0 ? "Search For UT2003" : "Search For UT");
    }

    // Declared before the window, which goes on using it by reference: members are destroyed in
    // reverse order, so the window goes first.
    FakeDialogs dialogs;
    std::unique_ptr<RecordingForm> form;

private:
    QTemporaryDir m_temp;
};

TEST_F(MainWindowTest, WindowHasItsCaptionPlaceFontAndMenu) {
    EXPECT_EQ(form->objectName(), "mainWindow");
    EXPECT_EQ(form->windowTitle(), "Pelliwick");
    EXPECT_EQ(form->pos(), QPoint(53, 139));
    EXPECT_EQ(form->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->menuBar()->objectName(), "menus");

    const struct {
        QMenu* menu;
        const char* name;
        const char* title;
        QAction* item;
        const char* itemName;
        const char* itemText;
    } menus[] = {
        {form->widgets().fileMenu, "fileMenu", "&File", form->widgets().exitAction, "exitAction",
         "&Exit"},  // after the items added since
        {form->widgets().convertMenu, "convertMenu", "Con&vert", form->widgets().goAction,
         "goAction", "&Go"},
        {form->widgets().helpMenu, "helpMenu", "&Help", form->widgets().aboutAction, "aboutAction",
         "&About"},
    };
    QList<QAction*> bar = form->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& m = menus[i];
        EXPECT_EQ(bar.at(i), m.menu->menuAction());
        EXPECT_EQ(m.menu->objectName(), m.name);
        EXPECT_EQ(m.menu->title(), m.title);
        EXPECT_EQ(m.menu->actions().constLast(), m.item);
        EXPECT_EQ(m.item->objectName(), m.itemName);
        EXPECT_EQ(m.item->text(), m.itemText);
        EXPECT_TRUE(m.item->shortcut().isEmpty());
    }
}

// Alt and a letter reaches one thing only: the menus and the window's own controls claim
// different letters (Close keeps C, the Convert menu takes v), so Alt+C then Enter never quits
// where Convert > Go was meant.
TEST_F(MainWindowTest, EveryAltLetterBelongsToOneControlOrMenu) {
    QStringList texts;
    for (const QAction* menu : form->menuBar()->actions()) {
        texts.append(menu->text());
    }
    // The search starts at the window, so buttons in the status bar or inside groups count too.
    // Labels are gathered from the client area alone, which leaves out the status text.
    for (const QAbstractButton* control : form->findChildren<QAbstractButton*>()) {
        texts.append(control->text());
    }
    for (const QLabel* label : form->clientArea()->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    QMap<QChar, QString> owners;
    for (const QString& text : texts) {
        // Finds the ampersand that marks the shortcut letter. In "Con&vert" it stands at index 3,
        // so the letter is the 'v' at index 4. A text without a mark claims no letter and is
        // skipped.
        const auto at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        if (at < 0) {
            continue;
        }
        // Alt shortcuts ignore case, so "&Close" and a "&c" elsewhere must meet under the same
        // key.
        const QChar letter = text.at(at + 1).toLower();
        EXPECT_FALSE(owners.contains(letter))
            << "Alt+" << QString(letter).toStdString() << ": " << owners.value(letter).toStdString()
            << " and " << text.toStdString();
        owners.insert(letter, text);
    }
    EXPECT_EQ(owners.value('c'), "&Close");
}

TEST_F(MainWindowTest, ControlsHaveTheirNamesPlacesAndInitialStates) {
    showAndActivate();
    const struct {
        const char* name;
        const char* kind;
        QString text;
        bool enabled;
        bool visible;
    } controls[] = {
        {"gameIcon", "QLabel", {}, true, true},
        {"gameFolder", "pelliwick::gui::LabeledEdit", "", true, true},
        {"destination", "pelliwick::gui::LabeledEdit", "", false, true},
        {"modes", "pelliwick::gui::RadioGroup", "Conversion Options", true, true},
        {"closeButton", "QPushButton", "&Close", true, true},
        {"goButton", "QPushButton", "Go", true, true},
        {"gameTypes", "pelliwick::gui::RadioGroup", "UT Version", true, true},
        {"searchButton", "QPushButton", "&Search For UT", true, false},
        {"renameBox", "QCheckBox", "Rename using timestamp", true, true},
        {"browseButton", "QPushButton", "&Browse", false, true},
        {"gameBrowseButton", "QPushButton", "Bro&wse\u2026", true, true},
        // The name row and Keep the original rest beside the screenshots, the first mode.
        {"nameTemplateRow", "pelliwick::gui::NameTemplateRow", {}, false, true},
        {"keepOriginalBox", "QCheckBox", "&Keep the original", false, true},
    };
    QWidget* client = form->clientArea();
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = client->findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        EXPECT_EQ(widget->isVisible(), c.visible);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(group->title(), c.text);
            EXPECT_EQ(group->accessibleName(), c.text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), c.text);
        }
    }

    // The program's arrangement: along the top the game icon, the version group, the Search
    // button's room and Close at the right; Go under Close, at the right of the game folder with
    // its Browse…; the destination with Browse at its right, in Go's column; the options group
    // across the width below them.
    const MainWindowLayout& w = form->widgets();
    const auto at = [](const QWidget* widget) { return widget->geometry(); };
    form->widgets().searchButton->show();
    EXPECT_EQ(at(w.gameIcon).topLeft().x(), 8);
    EXPECT_EQ(at(w.gameIcon).size(), QSize(32, 32));
    EXPECT_LT(at(w.gameIcon).right(), at(w.gameTypes).left());
    EXPECT_GE(at(w.gameTypes).width(), 185);
    EXPECT_LT(at(w.gameTypes).right(), at(w.searchButton).left());
    EXPECT_LT(at(w.searchButton).right(), at(w.closeButton).left());
    form->widgets().searchButton->hide();
    EXPECT_EQ(at(w.closeButton).top(), 0);
    EXPECT_GE(client->width() - 1 - at(w.closeButton).right(), 0);
    EXPECT_LE(client->width() - 1 - at(w.closeButton).right(), 8);
    EXPECT_GE(at(w.closeButton).size().width(), 91);
    EXPECT_GE(at(w.goButton).size().width(), 89);
    EXPECT_GE(at(w.goButton).size().height(), 57);
    EXPECT_GT(at(w.goButton).top(), at(w.closeButton).bottom());
    EXPECT_LT(at(w.gameTypes).bottom(), at(w.gameFolder->label()).top());
    EXPECT_LT(at(w.gameFolder).right(), at(w.gameBrowseButton).left());
    EXPECT_LT(at(w.gameBrowseButton).right(), at(w.goButton).left());
    EXPECT_EQ(at(w.gameBrowseButton).center().y(), at(w.gameFolder).center().y());
    EXPECT_GT(at(w.gameFolder).bottom(), at(w.goButton).top());
    EXPECT_LT(at(w.gameFolder).bottom(), at(w.destination->label()).top());
    EXPECT_EQ(at(w.browseButton).left(), at(w.goButton).left());
    EXPECT_GT(at(w.browseButton).top(), at(w.goButton).bottom());
    EXPECT_LT(at(w.destination).right(), at(w.browseButton).left());
    EXPECT_EQ(at(w.destination).bottom(), at(w.browseButton).bottom());
    EXPECT_EQ(at(w.destination).left(), 8);
    EXPECT_EQ(at(w.gameFolder).left(), 8);
    EXPECT_EQ(at(w.modes).left(), 8);
    EXPECT_EQ(at(w.modes).right(), at(w.goButton).right());
    EXPECT_GT(at(w.modes).top(), at(w.browseButton).bottom());

    // The check box lies over the right part of the options group, on its first item's row.
    const QRect box = form->widgets().renameBox->geometry();
    const QRect first(w.modes->item(0)->mapTo(client, QPoint(0, 0)), w.modes->item(0)->size());
    EXPECT_LE(box.top(), first.bottom());
    EXPECT_GE(box.bottom(), first.top());
    EXPECT_GT(box.left(), at(w.modes).center().x());
    EXPECT_GE(box.width(), 145);

    // Creation order decides which control lies on top: the check box over the options group.
    const QList<QWidget*> order = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(order.indexOf(form->widgets().renameBox), order.indexOf(form->widgets().modes));

    EXPECT_EQ(form->widgets().modes->itemIndex(), 0);
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 0);
    EXPECT_FALSE(form->widgets().renameBox->isChecked());
    EXPECT_TRUE(form->widgets().goButton->isDefault());
    EXPECT_TRUE(form->widgets().closeButton->font().bold());
    EXPECT_TRUE(form->widgets().searchButton->font().bold());
    EXPECT_EQ(form->widgets().goButton->font().family(), "Arial Black");
    EXPECT_EQ(form->widgets().goButton->font().pixelSize(), 19);
    for (QPushButton* pictured :
         {form->widgets().closeButton, form->widgets().goButton, form->widgets().searchButton}) {
        EXPECT_FALSE(pictured->icon().isNull()) << pictured->objectName().toStdString();
        EXPECT_FALSE(pictured->accessibleName().isEmpty());
    }
    EXPECT_TRUE(form->widgets().browseButton->icon().isNull());
    for (const QIcon& icon : form->widgets().gameIcons) {
        EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    }
    EXPECT_EQ(form->widgets().gameIcons.size(), 2);
    EXPECT_EQ(form->widgets().status->text(), "");

    // The status bar lies along the bottom with one panel across the width, under the row of the
    // automatic conversion, which sits below every other control.
    EXPECT_EQ(form->widgets().statusBar->objectName(), "statusBar");
    EXPECT_EQ(form->widgets().statusBar->width(), form->width());
    EXPECT_EQ(form->widgets().statusBar->geometry().bottom(), form->rect().bottom());
    EXPECT_EQ(form->widgets().statusBar->mapTo(form.get(), QPoint(0, 0)).y(),
              client->mapTo(form.get(), QPoint(0, client->height())).y());
    EXPECT_GE(form->widgets().autoConvertBox->y(), 220);
    EXPECT_LE(form->widgets().autoConvertBox->geometry().bottom(), client->height() - 1);
    EXPECT_GT(form->widgets().status->width(), form->width() * 3 / 4);
}

TEST_F(MainWindowTest, LabelsSitAboveTheirEditsAsBuddiesAndFollowTheirState) {
    for (pelliwick::gui::LabeledEdit* edit :
         {form->widgets().gameFolder, form->widgets().destination}) {
        QLabel* label = edit->label();
        EXPECT_EQ(label->buddy(), edit);
        // QRect::bottom is the last row inside the rectangle, so adding 1 gives the first row
        // under the label, and 3 more rows are the gap. For the edit at y 72 the label's bottom
        // row is 68.
        EXPECT_EQ(label->geometry().bottom() + 1 + 3, edit->y());
        EXPECT_EQ(label->x(), edit->x());
    }
    EXPECT_EQ(form->widgets().gameFolder->label()->text(), "Unreal Tournament Directory:");
    EXPECT_EQ(form->widgets().destination->label()->text(), "Destination Directory");
    EXPECT_FALSE(form->widgets().destination->label()->isEnabled());

    // Fixing the game choice disables both ways of changing it, the folder field and the version
    // group, and the field's label follows the field.
    form->gameChoiceFixed(true);
    EXPECT_FALSE(form->widgets().gameFolder->label()->isEnabled());
    EXPECT_FALSE(form->widgets().gameTypes->isEnabled());
    form->gameChoiceFixed(false);
    EXPECT_TRUE(form->widgets().gameFolder->label()->isEnabled());

    // The window has to be shown first, as isVisible is false for any child of a hidden window.
    // The label lies beside its edit and not inside it, so hiding the edit does not hide it by
    // itself.
    form->show();
    form->widgets().gameFolder->hide();
    EXPECT_FALSE(form->widgets().gameFolder->label()->isVisible());
    form->widgets().gameFolder->show();
    EXPECT_TRUE(form->widgets().gameFolder->label()->isVisible());
}

TEST_F(MainWindowTest, TabVisitsTheControlsInTheirOrder) {
    selectMode(1);
    form->gameChoiceFixed(false);
    showAndActivate();
    form->widgets().gameFolder->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> expected{
        form->widgets().gameFolder,
        form->widgets().destination,
        form->widgets().modes->item(1),
        form->widgets().closeButton,
        form->widgets().goButton,
        form->widgets().gameTypes->item(0),
        form->widgets().searchButton,
        form->widgets().renameBox,
        form->widgets().autoConvertBox,
        form->widgets().browseButton,
        form->widgets().formatRow->formatBox(),
        form->widgets().formatRow->qualityBox(),
        form->widgets().formatRow->timeBox(),
        form->widgets().nameRow->edit(),
        form->widgets().keepOriginalBox,
        form->widgets().gameBrowseButton,  // added after the program's own controls
        form->widgets().gameFolder,
    };
    QList<QWidget*> visited{QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, InvariantsHoldAfterEveryChange) {
    // Discovery replaces the design caption through the handler before the window is shown.
    form->gameChoiceFixed(false);
    expectInvariants();

    const struct {
        int mode;
        int type;
        const char* nameTemplate;
    } changes[] = {{2, 1, ""}, {0, 0, "{game}"}, {1, 1, "{game}"}, {7, 7, "a//b"}, {1, 0, "a//b"},
                   {0, 0, ""}, {1, 0, "x"},      {2, 0, ""},       {0, 1, ""}};
    for (const auto& change : changes) {
        SCOPED_TRACE(testing::Message()
                     << change.mode << "/" << change.type << "/" << change.nameTemplate);
        selectMode(change.mode);
        expectInvariants();
        selectType(change.type);
        expectInvariants();
        form->widgets().nameRow->edit()->setText(change.nameTemplate);
        expectInvariants();
    }
    // With no item selected the mode converts into the destination: its originals can be kept.
    selectMode(2);
    selectMode(-1);
    EXPECT_TRUE(form->widgets().keepOriginalBox->isEnabled());
    EXPECT_TRUE(form->widgets().nameRow->isEnabled());

    showAndActivate();
    const QPoint indicator(6, form->widgets().modes->item(0)->height() / 2);
    QTest::mouseClick(form->widgets().modes->item(2), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(form->choices().mode, pelliwick::ConversionMode::Move);
    expectInvariants();
    QTest::mouseClick(form->widgets().gameTypes->item(1), Qt::LeftButton, {}, indicator);
    EXPECT_EQ(form->choices().gameType, pelliwick::GameType::Ut);
    expectInvariants();
}

// -1 clears the selection without the handler, so the controls keep what the last item gave them.
TEST_F(MainWindowTest, SelectingTheSameValueOrClearingRunsNoHandler) {
    selectType(1);
    const QImage utIcon = form->widgets().gameIcon->pixmap().toImage();
    // A marker no handler would write. If selecting the same type ran the handler, the caption
    // would be back to "Search For UT" at the check below.
    form->widgets().searchButton->setText("marker");
    selectType(1);
    selectType(7);  // clamps to 1, already selected
    EXPECT_EQ(form->widgets().searchButton->text(), "marker");
    selectType(-5);  // clears the selection, no handler
    EXPECT_EQ(form->choices().gameType, pelliwick::GameType::NoneSelected);
    EXPECT_EQ(form->widgets().searchButton->text(), "marker");
    EXPECT_EQ(form->widgets().gameIcon->pixmap().toImage(), utIcon);
    // Clearing must uncheck the radio buttons as well as the model, or the window would show a
    // type that the choices do not hold.
    EXPECT_FALSE(form->widgets().gameTypes->item(0)->isChecked() ||
                 form->widgets().gameTypes->item(1)->isChecked());
    selectType(7);  // clamps to 1, now a change
    EXPECT_EQ(form->widgets().searchButton->text(), "Search For UT");

    // Called directly (as discovery does) with no item selected: no picture, caption unchanged.
    selectType(-1);
    form->gameChoiceFixed(false);
    EXPECT_TRUE(form->widgets().gameIcon->pixmap().isNull());
    EXPECT_EQ(form->widgets().searchButton->text(), "Search For UT");

    selectMode(2);
    // The same trick as the marker: mode 2 would enable the field again if its handler ran. It
    // must stay disabled through a repeated 2 and through 9, which counts as the last mode and is
    // already selected.
    form->widgets().destination->setEnabled(false);
    selectMode(2);
    selectMode(9);
    EXPECT_FALSE(form->widgets().destination->isEnabled());
    selectMode(-5);
    EXPECT_EQ(form->choices().mode, pelliwick::ConversionMode::NoneSelected);
    // After the selection was cleared, the same 9 is a real change, so the handler runs and
    // enables the field.
    selectMode(9);
    EXPECT_TRUE(form->widgets().destination->isEnabled());
}

// The conversion options name the format chosen, from the row or from the model; with JPEG they
// read as they always have.
TEST_F(MainWindowTest, TheConversionOptionsNameTheFormatChosen) {
    const struct {
        pelliwick::OutputFormat format;
        QStringList texts;
    } cases[] = {
        {pelliwick::OutputFormat::Png,
         {"Convert to png and leave in system folder",
          "Convert to png and move to Destination Directory",
          "Leave as bmp or png and move to Destination Directory"}},
        {pelliwick::OutputFormat::Webp,
         {"Convert to webp and leave in system folder",
          "Convert to webp and move to Destination Directory",
          "Leave as bmp or png and move to Destination Directory"}},
        {pelliwick::OutputFormat::Avif,
         {"Convert to avif and leave in system folder",
          "Convert to avif and move to Destination Directory",
          "Leave as bmp or png and move to Destination Directory"}},
        {pelliwick::OutputFormat::Jxl,
         {"Convert to jxl and leave in system folder",
          "Convert to jxl and move to Destination Directory",
          "Leave as bmp or png and move to Destination Directory"}},
        {pelliwick::OutputFormat::Jpeg,
         {"Convert to jpg and leave in system folder",
          "Convert to jpg and move to Destination Directory",
          "Leave as bmp and move to Destination Directory"}},
    };
    const auto shown = [this] {
        QStringList texts;
        for (int i = 0; i < form->widgets().modes->count(); ++i) {
            texts.append(form->widgets().modes->itemText(i));
        }
        return texts;
    };
    EXPECT_EQ(shown(), cases[std::size(cases) - 1].texts);
    EXPECT_TRUE(form->widgets().modes->item(2)->toolTip().contains("a PNG a PNG"));
    QComboBox* box = form->widgets().formatRow->formatBox();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        box->setCurrentIndex(box->findData(static_cast<int>(c.format)));
        EXPECT_EQ(form->choices().format, c.format);
        EXPECT_EQ(shown(), c.texts);
    }
    for (const auto& c : cases) {
        pelliwick::Choices choices = form->choices();
        choices.format = c.format;
        form->setChoices(choices);
        EXPECT_EQ(shown(), c.texts);
    }
}

TEST_F(MainWindowTest, LeavingTheDestinationFieldOffersToCreateMissingFolders) {
    selectMode(1);
    // Three levels are missing, so a Yes has to create the parents too. After a No, looking for
    // "one" is enough to show that nothing was made.
    const QString missing = tempPath("one/two/three");
    form->widgets().destination->setText(missing);

    dialogs.answer = Answer::No;
    leaveDestinationField();
    EXPECT_EQ(dialogs.questions,
              QStringList{"That Directory Does not exist.  Would you like to create it?"});
    EXPECT_FALSE(QFileInfo::exists(tempPath("one")));
    EXPECT_EQ(form->widgets().destination->text(), missing);

    dialogs.answer = Answer::None;  // closed by its title bar: not a Yes
    leaveDestinationField();
    EXPECT_FALSE(QFileInfo::exists(tempPath("one")));

    dialogs.answer = Answer::Yes;
    leaveDestinationField();
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(form->widgets().destination->text(), missing);
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // An existing folder is not questioned; nor is switching to another window or a menu.
    dialogs.questions.clear();
    leaveDestinationField();
    // This folder is missing and would raise the question on Tab, which leaves the focus reason as
    // the cause of the silence below.
    form->widgets().destination->setText(tempPath("elsewhere"));
    leaveDestinationField(Qt::ActiveWindowFocusReason);
    leaveDestinationField(Qt::PopupFocusReason);
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(MainWindowTest, AnEmptyDestinationAnsweredYesShowsTheErrorAndTheWindowGoesOn) {
    // A mode other than 0 enables the destination, which is left empty. An empty name counts as a
    // missing folder, so the question comes, and a Yes then leads to an attempt that fails.
    selectMode(2);
    dialogs.answer = Answer::Yes;
    leaveDestinationField();
    // The failure arrives through the dialogs and the call returns normally, so the window can be
    // used again at once.
    EXPECT_EQ(dialogs.errors, QStringList{"Unable to create directory"});

    dialogs.errors.clear();
    dialogs.answer = Answer::No;
    leaveDestinationField();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // One question for the Yes and one for the No: after the error the field still asks.
    EXPECT_EQ(dialogs.questions.size(), 2);
}

TEST_F(MainWindowTest, TabbingOutOfTheDestinationFieldAsks) {
    selectMode(1);
    form->widgets().destination->setText(tempPath("missing"));
    showAndActivate();
    form->widgets().destination->setFocus(Qt::MouseFocusReason);
    // Stops the test if the field did not get the focus, as the Tab below would then leave some
    // other control and prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), form->widgets().destination);
    QTest::keyClick(form->widgets().destination, Qt::Key_Tab);
    EXPECT_EQ(dialogs.questions.size(), 1);
}

// A press on Close that leaves the field runs the question before the button gets the press; the
// box takes that click, and the button must not stay drawn down after it.
TEST_F(MainWindowTest, ButtonClickedToLeaveTheFieldIsNotLeftPressedByTheQuestion) {
    form->widgets().gameFolder->setText(tempPath("no-game"));
    selectMode(1);
    showAndActivate();
    QPushButton* button = form->widgets().closeButton;
    form->widgets().destination->setText(tempPath("missing"));
    form->widgets().destination->setFocus(Qt::TabFocusReason);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_FALSE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());

    // The next click is a whole one.
    QTest::mouseClick(form->widgets().goButton, Qt::LeftButton);
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 0 of 0 files.");
}

// Go into a destination that is not there asks first, once, however Go is given (a click that
// leaves the field included); Yes creates the folder and the run fills it, any other answer lets
// the run go as it always has: each screenshot fails and stays.
TEST_F(MainWindowTest, GoIntoAMissingDestinationAsksBeforeTheRun) {
    const QString question = "That Directory Does not exist.  Would you like to create it?";
    const QString game = gameFolderWith(2);
    form->widgets().gameFolder->setText(game);
    showAndActivate();
    const std::function<void()> gos[] = {
        [this] { QTest::mouseClick(form->widgets().goButton, Qt::LeftButton); },
        [this] { QTest::keyClick(form->widgets().destination, Qt::Key_Return); },
        [this] { form->widgets().goAction->trigger(); },
    };
    const Answer answers[] = {Answer::No, Answer::None, Answer::Yes};
    int round = 0;
    for (const int mode : {1, 2}) {
        for (const auto& go : gos) {
            for (const Answer answer : answers) {
                SCOPED_TRACE(testing::Message() << "round " << round + 1);
                const QString missing = tempPath(QString("shots-%1").arg(++round));
                selectMode(mode);
                form->widgets().destination->setText(missing + "/deeper");
                form->widgets().destination->setFocus(Qt::TabFocusReason);
                dialogs.questions.clear();
                dialogs.answer = answer;
                go();
                form->waitForRun();
                EXPECT_EQ(dialogs.questions, QStringList{question});
                EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('|').toStdString();
                if (answer == Answer::Yes) {
                    EXPECT_EQ(form->widgets().status->text(), "Converted 2 of 2 files.");
                    EXPECT_EQ(QDir(missing + "/deeper").entryList(QDir::Files).size(), 2);
                    // Back for the next round.
                    for (const QString& name : QDir(missing + "/deeper").entryList(QDir::Files)) {
                        QFile::remove(missing + "/deeper/" + name);
                    }
                    writeBitmap(game + "/system/Shot0001.bmp", 5, 3);
                    writeBitmap(game + "/system/Shot0002.bmp", 5, 3);
                } else {
                    EXPECT_EQ(form->widgets().status->text(),
                              mode == 1 ? "Converted 0 of 2 files; 2 failed."
                                        : "Converted 0 of 2 files; 2 kept.");
                    EXPECT_FALSE(QFileInfo::exists(missing));
                    EXPECT_EQ(QDir(game + "/system").entryList(QDir::Files).size(), 2);
                    // Each says why, with the system's own words.
                    form->widgets().detailsButton->click();
                    ASSERT_FALSE(dialogs.unhandledLists.isEmpty());
                    for (const auto& left : dialogs.unhandledLists.back()) {
                        EXPECT_TRUE(left.reason.endsWith(": No such file or directory"))
                            << left.reason.toStdString();
                    }
                }
            }
        }
    }

    // A destination that is there, or the mode that does not use one, asks nothing.
    dialogs.questions.clear();
    form->widgets().destination->setText(tempPath("elsewhere"));
    selectMode(0);
    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 2 of 2 files.");
    form->widgets().destination->setText(tempPath());
    selectMode(1);
    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // Written ~/..., it is the folder in the home folder (this test's own), there already.
    const QString inHome = QDir::homePath() + "/shots-at-home";
    ASSERT_TRUE(QDir().mkpath(inHome));
    writeBitmap(game + "/system/Shot0003.bmp", 5, 3);
    form->widgets().destination->setText("~/shots-at-home");
    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(QDir(inHome).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/~"));
}

TEST_F(MainWindowTest, BrowseReplacesTheDestinationOnlyWhenAFolderIsChosen) {
    selectMode(2);
    form->widgets().destination->setText("typed");

    dialogs.pickedFolder.reset();
    form->widgets().browseButton->click();
    EXPECT_EQ(dialogs.pickerPrompt, "Select Folder for Screen Captures");
    EXPECT_EQ(form->widgets().destination->text(), "typed");

    dialogs.pickedFolder = tempPath("shots");
    form->widgets().browseButton->click();
    EXPECT_EQ(form->widgets().destination->text(), tempPath("shots"));  // no delimiter added
    EXPECT_TRUE(dialogs.questions.isEmpty());  // texts set from code are not questioned
}

// Browse… beside the game folder opens at the game folder and makes the folder picked the game
// folder; cancelled it changes nothing. It rests while the game choice is locked.
TEST_F(MainWindowTest, GameBrowsePicksTheGameFolder) {
    QPushButton* browse = form->widgets().gameBrowseButton;
    EXPECT_EQ(browse->text(), "Bro&wse\u2026");
    EXPECT_FALSE(browse->accessibleName().isEmpty());
    const QString game = gameFolderWith(0);
    form->widgets().gameFolder->setText(game);
    form->widgets().status->setText("No game was found: …");

    dialogs.pickedFolder.reset();
    browse->click();
    EXPECT_EQ(dialogs.pickerPrompt, "Select the Game's Folder");
    EXPECT_EQ(dialogs.pickerStart, game);
    EXPECT_EQ(form->widgets().gameFolder->text(), game);

    dialogs.pickedFolder = tempPath("other");
    browse->click();
    EXPECT_EQ(form->widgets().gameFolder->text(), tempPath("other"));
    EXPECT_EQ(form->choices().gameDirectory, tempPath("other").toStdString());
    EXPECT_EQ(form->widgets().status->text(), "");
    EXPECT_TRUE(dialogs.questions.isEmpty());

    form->gameChoiceFixed(true);
    EXPECT_FALSE(browse->isEnabled());
    form->gameChoiceFixed(false);
    EXPECT_TRUE(browse->isEnabled());
}

// Browse opens at the destination when it is a folder, else at the Wine prefix's drive C:, else at
// the home folder; a folder typed in another case is opened as spelled on disk.
TEST(BrowseStart, DestinationElseDriveCElseHome) {
    const pelliwick::test::TempDir tmp;
    const QString root = QDir::cleanPath(QString::fromStdString(tmp.path()));
    ASSERT_TRUE(QDir().mkpath(root + "/Shots"));
    ASSERT_TRUE(QDir().mkpath(root + "/prefix/drive_c"));
    ASSERT_TRUE(QDir().mkpath(root + "/bare-prefix"));
    const struct {
        const char* destination;
        const char* prefix;
        QString start;
    } cases[] = {
        {"Shots", "prefix", root + "/Shots"},
        {"SHOTS/", "prefix", root + "/Shots"},
        {"missing", "prefix", root + "/prefix/drive_c"},
        {"", "prefix", root + "/prefix/drive_c"},
        {"missing", "bare-prefix", QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " / " + c.prefix);
        FakeDialogs dialogs;
        MainWindow form(dialogs,
                        pelliwick::StartupEnvironment{tmp / "pelliwick",
                                                      {tmp / "pelliwick.INI", "pelliwick Settings"},
                                                      pelliwick::WinePrefix(tmp / c.prefix)},
                        nullptr, MainWindow::Lifecycle::WidgetsOnly);
        const std::string destination = c.destination;
        pelliwick::Choices choices = form.choices();
        choices.mode = pelliwick::ConversionMode::ToDestination;
        choices.destination = destination.empty() ? "" : tmp / destination;
        form.setChoices(choices);
        form.widgets().browseButton->click();
        EXPECT_EQ(dialogs.pickerStart, c.start);
    }
}

// File > Open destination folder shows the destination as it stands on disk, in any mode; one that
// is not there, or none at all, is said in the status bar.
TEST_F(MainWindowTest, OpenDestinationFolderShowsTheDestinationOrSaysWhyNot) {
    QAction* open = form->widgets().openDestinationAction;
    EXPECT_EQ(open->text(), "&Open destination folder");
    EXPECT_EQ(form->widgets().fileMenu->actions().constFirst(), open);
    QStringList opened;
    form->notifier()->setFolderOpener([&opened](const QString& folder) { opened.append(folder); });
    ASSERT_TRUE(QDir().mkpath(tempPath("Shots")));
    const struct {
        QString destination;
        QStringList opened;
        QString status;
    } cases[] = {
        {tempPath("shots/"), {tempPath("Shots")}, ""},
        {tempPath("missing"),
         {},
         "The destination folder " + tempPath("missing") + " does not exist."},
        {"", {}, "No destination folder is chosen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        opened.clear();
        form->widgets().status->clear();
        form->widgets().destination->setText(c.destination);
        open->trigger();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(form->widgets().status->text(), c.status);
        EXPECT_TRUE(dialogs.questions.isEmpty());
    }
}

TEST_F(MainWindowTest, EnterInTheGameDirectoryFieldConvertsTheScreenshots) {
    const QString game = gameFolderWith(2);
    form->widgets().gameFolder->setText(game);
    showAndActivate();
    form->widgets().gameFolder->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->widgets().gameFolder, Qt::Key_Return);
    form->waitForRun();

    // The field ends up with a slash that was not typed, so the run's tidied folder name is shown
    // back to the user.
    EXPECT_EQ(form->widgets().gameFolder->text(), game + "/");
    EXPECT_EQ(form->widgets().status->text(), "Converted 2 of 2 files.");
    // In mode 0 the picture takes the bitmap's place: the JPEG is there and the bitmap is gone.
    for (const char* name : {"Shot0001", "Shot0002"}) {
        EXPECT_TRUE(isJpeg(game + "/system/" + name + ".jpg")) << name;
        EXPECT_FALSE(QFileInfo::exists(game + "/system/" + name + ".bmp")) << name;
    }
}

TEST_F(MainWindowTest, EnterStartsARunFromARadioItemOrTheCheckBoxButNotFromAnotherButton) {
    form->widgets().gameFolder->setText(tempPath("nothing-here"));
    selectMode(1);
    form->widgets().destination->setText(tempPath());
    showAndActivate();
    const struct {
        QWidget* focus;
        bool runs;
    } cases[] = {
        {form->widgets().modes->item(0), true},
        {form->widgets().gameTypes->item(0), true},
        {form->widgets().renameBox, true},
        {form->widgets().browseButton, false},  // Enter presses the focused button instead
    };
    dialogs.pickedFolder.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + c.focus->metaObject()->className());
        form->widgets().status->clear();
        dialogs.pickerPrompt.clear();
        c.focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.focus, Qt::Key_Return);
        form->waitForRun();
        EXPECT_EQ(form->widgets().status->text(), c.runs ? "Converted 0 of 0 files." : "");
        EXPECT_EQ(dialogs.pickerPrompt.isEmpty(), c.runs);
    }
    EXPECT_FALSE(form->widgets().renameBox->isChecked());
}

TEST_F(MainWindowTest, ARunReportsEachBitmapAndTheFinalCount) {
    const QString game = gameFolderWith(3);
    form->widgets().gameFolder->setText(game);
    form->widgets().goAction->trigger();
    form->waitForRun();
    // The whole sequence is compared: one text before the count goes up for each bitmap, then the
    // total. A text said twice or out of order fails here.
    EXPECT_EQ(form->statusTexts,
              (std::vector<std::string>{"Converting 1 of 3 files.", "Converting 2 of 3 files.",
                                        "Converting 3 of 3 files.", "Converted 3 of 3 files."}));
    EXPECT_EQ(form->widgets().status->text(), "Converted 3 of 3 files.");

    form->statusTexts.clear();
    form->widgets().goButton->click();
    form->waitForRun();
    // The first run replaced the bitmaps, so the second finds none and goes straight to the total.
    EXPECT_EQ(form->statusTexts, std::vector<std::string>{"Converted 0 of 0 files."});
}

// A run that leaves a bitmap offers, from the status bar, the list of what it left and why, by
// mouse or keyboard; the window keeps its layout. A clean run offers none.
TEST_F(MainWindowTest, ARunThatLeavesBitmapsOffersTheirListWithTheReasons) {
    const QString game = gameFolderWith(2);
    QFile broken(game + "/system/Shot0003.bmp");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM not a bitmap at all");
    broken.close();
    // Typed in another case: the list names the bitmap as it stands on disk.
    form->widgets().gameFolder->setText(tempPath("GAME"));
    showAndActivate();
    const QRect client = form->clientArea()->geometry();
    const int windowHeight = form->height();

    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 2 of 3 files; 1 failed.");
    ASSERT_TRUE(form->widgets().detailsButton->isVisible());
    EXPECT_FALSE(form->widgets().detailsButton->accessibleName().isEmpty());
    EXPECT_EQ(form->widgets().detailsButton->parentWidget(), form->widgets().statusBar);
    EXPECT_EQ(form->clientArea()->geometry(), client);
    EXPECT_EQ(form->height(), windowHeight);

    // Browse, resting in this mode, is passed over.
    form->widgets().autoConvertBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->widgets().autoConvertBox, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->widgets().detailsButton);
    QTest::keyClick(form->widgets().detailsButton, Qt::Key_Space);
    ASSERT_EQ(dialogs.unhandledLists.size(), 1);
    ASSERT_EQ(dialogs.unhandledLists.front().size(), 1);
    const pelliwick::gui::UnhandledScreenshot& left = dialogs.unhandledLists.front().front();
    EXPECT_EQ(left.path, game + "/system/Shot0003.bmp");
    EXPECT_TRUE(left.failed);
    EXPECT_EQ(left.reason, "Stream read error");

    // Go while another program holds the folder changes neither the status nor the list.
    {
        const pelliwick::test::OtherProcessHoldsFolder other((game + "/system").toStdString());
        ASSERT_TRUE(other.held());
        form->widgets().goButton->click();
        form->waitForRun();
        EXPECT_EQ(dialogs.notices.size(), 1);
        EXPECT_TRUE(form->widgets().detailsButton->isVisible());
    }

    writeBitmap(game + "/system/Shot0003.bmp", 5, 3);
    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 1 of 1 files.");
    EXPECT_FALSE(form->widgets().detailsButton->isVisible());
    QTest::mouseClick(form->widgets().goButton, Qt::LeftButton);
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 0 of 0 files.");
    EXPECT_FALSE(form->widgets().detailsButton->isVisible());
}

// Go while another program converts the same screenshots says so and touches nothing.
TEST_F(MainWindowTest, GoWhileAnotherProgramConvertsSaysSo) {
    const QString game = gameFolderWith(1);
    form->widgets().gameFolder->setText(game);
    {
        const pelliwick::test::OtherProcessHoldsFolder other((game + "/system").toStdString());
        ASSERT_TRUE(other.held());
        form->widgets().goButton->click();
        form->waitForRun();
        // No fault of anyone's: said with the information icon, not the error's.
        EXPECT_EQ(dialogs.notices, QStringList{"Another run is converting these screenshots."});
        EXPECT_TRUE(dialogs.errors.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(game + "/system/Shot0001.bmp"));
        EXPECT_FALSE(QFileInfo::exists(game + "/system/Shot0001.jpg"));
    }
    form->widgets().goButton->click();
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 1 of 1 files.");
    EXPECT_TRUE(QFileInfo::exists(game + "/system/Shot0001.jpg"));
}

// The folder "Open folder" leads to is the one the run says its last result went to, as on disk:
// beside a PNG screenshot that is the screenshots folder, in the other modes the destination.
TEST_F(MainWindowTest, TheLastResultFolderIsWhereTheRunPutItsLastResult) {
    const QString game = tempPath("Game");
    ASSERT_TRUE(QDir().mkpath(game + "/System/ScreenShots"));
    ASSERT_TRUE(QDir().mkpath(tempPath("Shots")));
    const struct {
        int mode;
        const char* bitmap;
        const char* png;
        QString folder;
    } cases[] = {
        {0, "Shot0001.bmp", nullptr, game + "/System/"},
        {0, nullptr, "Shot0001.png", game + "/System/ScreenShots/"},
        {1, "Shot0001.bmp", "Shot0001.png", tempPath("Shots") + "/"},
        {2, nullptr, "Shot0002.png", tempPath("Shots") + "/"},
        {0, nullptr, nullptr, ""},  // nothing went anywhere
    };
    form->widgets().gameFolder->setText(tempPath("game"));  // spelled in another case
    form->widgets().destination->setText(tempPath("shots/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        if (c.bitmap != nullptr) {
            writeBitmap(game + "/System/" + c.bitmap, 5, 3);
        }
        if (c.png != nullptr) {
            QImage picture(5, 3, QImage::Format_RGB32);
            picture.fill(Qt::darkRed);
            ASSERT_TRUE(picture.save(game + "/System/ScreenShots/" + c.png, "PNG"));
        }
        selectMode(c.mode);
        form->widgets().goButton->click();
        form->waitForRun();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('|').toStdString();
        EXPECT_EQ(form->lastResultFolder(), c.folder);
    }
}

// Moving the screenshots into the game's own folder is refused in the error box; nothing moves.
TEST_F(MainWindowTest, GoRefusesToMoveIntoTheGamesOwnFolder) {
    const QString game = gameFolderWith(1);
    form->widgets().gameFolder->setText(game);
    // The destination is typed as "SYSTEM" while the folder on disk is "system", so the refusal
    // has to see through the difference in case.
    form->widgets().destination->setText(game + "/SYSTEM");
    // Index 2 is Move. It is set on the widget this time, as a user would, and not through
    // setChoices.
    form->widgets().modes->setItemIndex(2);
    form->widgets().goButton->click();
    form->waitForRun();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith("Cannot move screenshots into the folder"))
        << dialogs.errors[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(game + "/system/Shot0001.bmp"));
    // One file in the folder means that the bitmap is still alone, with no copy or picture beside
    // it.
    EXPECT_EQ(QDir(game + "/system").entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

// While a run goes, the controls that would change it rest and Go shows Stop; afterwards they are
// back as the choices say.
TEST_F(MainWindowTest, ControlsThatWouldChangeARunRestWhileItGoes) {
    form->widgets().gameFolder->setText(gameFolderWith(3));
    selectMode(1);
    form->gameChoiceFixed(false);
    const MainWindowLayout& w = form->widgets();
    const QList<QWidget*> resting{w.gameFolder, w.destination,  w.modes,          w.gameTypes,
                                  w.renameBox,  w.browseButton, w.searchButton,   w.autoConvertBox,
                                  w.formatRow,  w.nameRow,      w.keepOriginalBox};
    const QImage stop = QIcon(":/pelliwick/stop.svg").pixmap(24, 24).toImage();
    w.goButton->click();
    ASSERT_TRUE(form->runGoing());
    for (QWidget* widget : resting) {
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(w.goButton->text(), "Stop");
    EXPECT_EQ(w.goButton->icon().pixmap(24, 24).toImage(), stop);
    form->waitForRun();
    for (QWidget* widget : resting) {
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(w.goButton->text(), "Go");
    EXPECT_NE(w.goButton->icon().pixmap(24, 24).toImage(), stop);
}

// Holds a run as it is about to name one screenshot's result, on the run's thread, until the test
// lets it go on: a stop pressed meanwhile comes at a known point of the run, however fast the
// machine converts.
class HoldingProbe : public pelliwick::CommitProbe {
public:
    explicit HoldingProbe(std::string name) : m_name(std::move(name)) {}
    ~HoldingProbe() override { release(); }
    void reached(pelliwick::CommitStep step, const std::string& screenshot) override {
        if (step != pelliwick::CommitStep::BeforeNaming || !screenshot.ends_with(m_name)) {
            return;
        }
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    // A generous safety net, never the measure: false only when the run never got there.
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(2), [this] { return m_held; });
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    const std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// While a run goes, Go is Stop (the button, its menu item, Enter) and Escape stops too, promptly:
// pressed as the third bitmap is committed, the run finishes no more than one bitmap a worker
// after it, touches nothing else, starts no second run, and the status owns up to what was done.
TEST_F(MainWindowTest, StopEndsARunLeavingEachBitmapHandledOrUntouched) {
    const QString game = tempPath("game");
    constexpr int kCount = 40;
    const std::function<void()> stops[] = {
        [this] { form->widgets().goButton->click(); },
        [this] { form->widgets().goAction->trigger(); },
        [this] { QTest::keyClick(form.get(), Qt::Key_Escape); },
    };
    showAndActivate();
    for (const auto& stop : stops) {
        QDir(game).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(game + "/system"));
        std::vector<std::string> bitmaps;
        for (int i = 0; i < kCount; ++i) {
            const QString path = game + QString("/system/Shot%1.bmp").arg(i, 4, 10, QChar('0'));
            bitmaps.push_back(
                pelliwick::test::noiseBitmap(480, 320, static_cast<std::uint32_t>(i)));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bitmaps.back().data(), static_cast<qint64>(bitmaps.back().size()));
        }
        form->widgets().gameFolder->setText(game);
        HoldingProbe third("/Shot0002.bmp");
        auto* runs = form->findChild<pelliwick::gui::RunController*>();
        ASSERT_NE(runs, nullptr);
        runs->setCommitProbe(&third);
        form->widgets().goButton->click();
        runs->setCommitProbe(nullptr);
        ASSERT_TRUE(form->runGoing());
        EXPECT_EQ(form->widgets().goButton->text(), "Stop");
        EXPECT_EQ(form->widgets().goAction->text(), "&Stop");
        EXPECT_TRUE(form->widgets().progress->isVisible());
        EXPECT_TRUE(third.waitUntilHeld());
        stop();
        third.release();
        form->waitForRun();

        EXPECT_FALSE(form->runGoing());
        EXPECT_EQ(form->widgets().goButton->text(), "Go");
        EXPECT_TRUE(form->widgets().goButton->isEnabled());
        EXPECT_EQ(form->widgets().goAction->text(), "&Go");
        EXPECT_FALSE(form->widgets().progress->isVisible());
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('|').toStdString();
        int converted = 0;
        for (int i = 0; i < kCount; ++i) {
            const QString stem = game + QString("/system/Shot%1").arg(i, 4, 10, QChar('0'));
            QFile bitmap(stem + ".bmp");
            if (bitmap.exists()) {
                ASSERT_TRUE(bitmap.open(QIODevice::ReadOnly));
                EXPECT_EQ(bitmap.readAll().toStdString(), bitmaps[static_cast<std::size_t>(i)]);
                EXPECT_FALSE(QFileInfo::exists(stem + ".jpg")) << i;
            } else {
                EXPECT_TRUE(isJpeg(stem + ".jpg")) << i;
                ++converted;
            }
        }
        EXPECT_EQ(QDir(game + "/system").entryList(QDir::Files | QDir::Hidden).size(), kCount);
        EXPECT_GE(converted, 3);
        EXPECT_LE(converted, 3 + static_cast<int>(pelliwick::defaultJobs()));
        EXPECT_EQ(form->widgets().status->text(), "Stopped: converted " +
                                                      QString::number(converted) + " of " +
                                                      QString::number(kCount) + " files.");
    }
}

// The model and the widgets show the same choices, whichever way a change comes; each change is
// said once.
TEST_F(MainWindowTest, HostOperationsReachTheControls) {
    QList<pelliwick::Choices> said;
    QObject::connect(form.get(), &MainWindow::choicesChanged,
                     [&](const pelliwick::Choices& c) { said.append(c); });
    pelliwick::Choices choices = form->choices();
    choices.gameDirectory = "/games/UT2003/";
    choices.destination = "/shots/";
    choices.rename = true;
    // Three fields change in one call, and yet the change is said once, with the complete choices.
    form->setChoices(choices);
    EXPECT_EQ(form->widgets().gameFolder->text(), "/games/UT2003/");
    EXPECT_EQ(form->widgets().destination->text(), "/shots/");
    EXPECT_TRUE(form->widgets().renameBox->isChecked());
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.back(), choices);
    form->setChoices(choices);
    EXPECT_EQ(said.size(), 1) << "nothing changed, nothing said";

    form->widgets().gameFolder->setText("/games/UT/");
    form->widgets().renameBox->click();
    form->widgets().gameTypes->item(1)->click();
    EXPECT_EQ(form->choices().gameDirectory, "/games/UT/");
    EXPECT_FALSE(form->choices().rename);
    EXPECT_EQ(form->choices().gameType, pelliwick::GameType::Ut);
    // One from setChoices and one for each of the three changes made on the widgets; the repeated
    // setChoices added none.
    EXPECT_EQ(said.size(), 4);
    EXPECT_EQ(form->widgets().gameTypes->count(), 2);
    EXPECT_EQ(form->widgets().gameTypes->itemText(0), "Unreal Tournament 2003");
    EXPECT_EQ(form->widgets().gameTypes->itemText(1), "Unreal Tournament");
    form->gameChoiceFixed(false);
    // The window is not shown in this test, so isVisible would be false for any child; isHidden
    // tells whether the button itself was hidden.
    EXPECT_FALSE(form->widgets().searchButton->isHidden());

    const struct {
        Answer answer;
        // Callers of confirm get a plain bool, so a box closed without an answer counts as a
        // refusal.
        bool yes;
    } answers[] = {{Answer::Yes, true}, {Answer::No, false}, {Answer::None, false}};
    for (const auto& a : answers) {
        dialogs.answer = a.answer;
        EXPECT_EQ(form->confirm("Use it?"), a.yes);
    }
    form->information("UT/UT2003 information Not found in registry or at default install location");
    EXPECT_EQ(dialogs.informations.size(), 1);
}

// Each way of ending the program closes the window, ends the event loop and, once the window is
// destroyed, runs FormDestroy exactly once, which saves the settings.
TEST(ProgramEnd, ExitCloseButtonAndCloseBoxEachEndTheLoopAndSaveTheSettings) {
    const struct {
        const char* way;
        // A plain function pointer is enough, as the lambdas capture nothing and take the window
        // as their argument.
        void (*end)(MainWindow&);
    } ways[] = {
        {"File > Exit", [](MainWindow& f) { f.widgets().exitAction->trigger(); }},
        {"Close button",
         [](MainWindow& f) { QTest::mouseClick(f.widgets().closeButton, Qt::LeftButton); }},
        {"close box",
         [](MainWindow& f) {
             // The event goes to the native window's QWindow, the way a click on the title bar's
             // close box arrives. The handle exists because the window has been shown by then.
             QCloseEvent close;
             QCoreApplication::sendEvent(f.windowHandle(), &close);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const pelliwick::test::TempDir tmp;
        const std::string settings = tmp / "pelliwick.INI";
        FakeDialogs dialogs;
        int destroyed = 0;
        // Built with a startup environment and without WidgetsOnly, so this window goes through
        // its full life and writes its settings, here into the temporary folder.
        auto form = std::make_unique<MainWindow>(
            dialogs, pelliwick::StartupEnvironment{tmp / "pelliwick",
                                                   {settings, "pelliwick Settings"},
                                                   pelliwick::WinePrefix(tmp / "no-prefix")});
        QObject::connect(form.get(), &MainWindow::destroying, [&] { ++destroyed; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        MainWindow* raw = form.get();
        // Queued before exec so that it fires inside the loop. The window is also the timer's
        // context, so the call is dropped if the window no longer exists.
        QTimer::singleShot(0, raw, [&w, raw] { w.end(*raw); });
        // A guard against a loop that never ends.
        QTimer guard;
        guard.setSingleShot(true);
        // The code 99 cannot be mistaken for the 0 of a normal end, so a way that fails to end the
        // loop shows as a failure after ten seconds.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(form->isVisible());
        // Closing hides the window and ends the loop, but the object lives on. Neither the signal
        // nor the settings file may come before the reset below destroys it.
        EXPECT_EQ(destroyed, 0);
        EXPECT_FALSE(pelliwick::fileExists(settings));
        form.reset();
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(pelliwick::fileExists(settings));
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
}

// Renders the window for a reviewer and checks that no caption is cut off at the default fonts.
TEST_F(MainWindowTest, RendersTidilyWithNothingClipped) {
    form->gameChoiceFixed(false);
    form->widgets().status->setText("Converted 2 of 3 files; 1 failed.");
    form->widgets().detailsButton->show();  // as a run that left a bitmap shows it
    showAndActivate();
    const QString png = QStringLiteral(PELLIWICK_BINARY_DIR) + "/tests/gui/mainwindow.png";
    ASSERT_TRUE(form->grab().save(png));

    auto fits = [](QWidget* w) {
        EXPECT_LE(w->sizeHint().width(), w->width()) << w->objectName().toStdString();
    };
    // A push button's size hint asks for roomy margins; its caption and picture must fit inside
    // its frame.
    for (QPushButton* button :
         {form->widgets().closeButton, form->widgets().goButton, form->widgets().searchButton,
          form->widgets().browseButton, form->widgets().gameBrowseButton}) {
        const QString caption = QString(button->text()).remove('&');
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        EXPECT_LE(button->fontMetrics().horizontalAdvance(caption) + icon, button->width() - 8)
            << button->objectName().toStdString();
        EXPECT_LE(button->fontMetrics().height(), button->height() - 4);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->widgets().renameBox, form->widgets().detailsButton,
             form->widgets().gameFolder->label(), form->widgets().destination->label(),
             form->widgets().keepOriginalBox,
             form->widgets().nameRow->findChild<QLabel*>("nameTemplateLabel")}) {
        fits(w);
    }
    for (pelliwick::gui::RadioGroup* group : {form->widgets().modes, form->widgets().gameTypes}) {
        for (int i = 0; i < group->count(); ++i) {
            QRadioButton* item = group->item(i);
            fits(item);
            // Room for the circle with a pixel clear above and below it.
            const int circle =
                item->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, item);
            EXPECT_GE(item->height(), circle + 2) << group->objectName().toStdString() << i;
            EXPECT_TRUE(group->contentsRect().contains(item->geometry()))
                << group->objectName().toStdString() << i;
        }
    }
    // The check box lies over the right part of the options group, clear of the item beside it.
    const QRect box = form->widgets().renameBox->geometry();
    EXPECT_TRUE(form->widgets().modes->geometry().contains(box));
    for (int i = 0; i < form->widgets().modes->count(); ++i) {
        QRadioButton* item = form->widgets().modes->item(i);
        const QRect text(item->mapTo(form->clientArea(), QPoint(0, 0)), item->sizeHint());
        EXPECT_FALSE(text.intersects(box)) << i;
    }
    // The automatic conversion's box has the room its caption needs, clear of every other control.
    QCheckBox* automatic = form->widgets().autoConvertBox;
    fits(automatic);
    for (QWidget* other : form->clientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != automatic && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(automatic->geometry()))
                << other->objectName().toStdString();
        }
    }
}

}  // namespace

namespace {

// The window takes the program's own size as its least, and a wider window gives the path fields
// (and the options group) all the width it gains, the buttons keeping theirs at the right edge and
// every row its height: a long path cut at the least width shows whole at 1200 × 700. Run at a
// scale of 100 % and 200 % too, by the tests ending in _at_100_percent and _at_200_percent.
TEST(MainWindowStretch, AWiderWindowGivesThePathFieldsTheWidth) {
    FakeDialogs dialogs;
    MainWindow form(dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly);
    const MainWindowLayout& w = form.widgets();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    form.resize(100, 100);  // no smaller than the program's own size
    QCoreApplication::processEvents();
    EXPECT_GE(form.clientArea()->width(), 479);
    EXPECT_GE(form.clientArea()->height(), 220 + 52);
    const QSize least = form.size();

    QList<QWidget*> parts{w.gameFolder, w.destination,  w.modes,           w.closeButton,
                          w.goButton,   w.browseButton, w.gameBrowseButton};
    QList<QRect> before;
    for (QWidget* part : parts) {
        before.append(part->geometry());
    }
    const QString path =
        "/home/annabel-lee/.local/share/bottles/bottles/Unreal-Tournament-GOTY/drive_c/GOG Games/"
        "Unreal Tournament GOTY/";
    w.gameFolder->setText(path);
    const auto shownWhole = [&] {
        const QRect text = w.gameFolder->contentsRect().marginsRemoved(w.gameFolder->textMargins());
        return w.gameFolder->fontMetrics().horizontalAdvance(path) + 8 <= text.width();
    };
    EXPECT_FALSE(shownWhole()) << "the path is too short to show the fault";

    const int gained = 1200 - least.width();
    for (const int height : {least.height(), 700}) {
        SCOPED_TRACE(height);
        form.resize(1200, height);
        QCoreApplication::processEvents();
        ASSERT_EQ(form.size(), QSize(1200, height));
        for (int i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts.at(i)->objectName().toStdString());
            const QRect now = parts.at(i)->geometry();
            if (height == least.height()) {
                EXPECT_EQ(now.top(), before.at(i).top());
                EXPECT_EQ(now.height(), before.at(i).height());
            }
            if (i < 3) {  // the fields and the options group widen
                EXPECT_EQ(now.left(), before.at(i).left());
                EXPECT_EQ(now.width(), before.at(i).width() + gained);
            } else {  // the buttons move with the right edge
                EXPECT_EQ(now.width(), before.at(i).width());
                EXPECT_EQ(now.left(), before.at(i).left() + gained);
            }
        }
    }
    // The height gained stays below the controls.
    EXPECT_LT(w.formatRow->geometry().bottom(), form.clientArea()->height() - 300);
    EXPECT_TRUE(shownWhole());
    // Nothing lies over anything else, but the check box over the options group.
    const QList<QWidget*> shown =
        form.clientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            if (a < b && a->isVisible() && b->isVisible() &&
                !(QSet<QWidget*>{a, b} == QSet<QWidget*>{w.renameBox, w.modes})) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " and " << b->objectName().toStdString();
            }
        }
    }
    EXPECT_TRUE(w.modes->geometry().contains(w.renameBox->geometry()));
    const QString png = QStringLiteral(PELLIWICK_BINARY_DIR) + "/tests/gui/mainwindow-wide-" +
                        QString::number(form.devicePixelRatioF() * 100) + ".png";
    EXPECT_TRUE(form.grab().save(png));
}

// Every picture of the program draws something, and a sheet of them at a large size is left in
// the build folder for a reviewer.
TEST(Artwork, EveryPictureDrawsAndIsSavedForReview) {
    const QStringList names{"pelliwick", "ut2003", "ut", "close", "go", "search"};
    FakeDialogs dialogs;
    MainWindow form(dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly);  // registers resources
    // One square of 128 pixels for each name, side by side: six names make a sheet of 768 by 128.
    QImage sheet(128 * static_cast<int>(names.size()), 128, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        const QIcon icon(":/pelliwick/" + names.at(i) + ".svg");
        const QImage small = icon.pixmap(32, 32).toImage();
        ASSERT_FALSE(small.isNull()) << names.at(i).toStdString();
        int opaque = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                // Counts each pixel that is not fully transparent, so faint edges count as drawn.
                opaque += qAlpha(small.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        // The limit is 128, an eighth of the 1024 pixels. An icon that loads but draws nothing, or
        // next to nothing, fails here even though its image is not null.
        EXPECT_GT(opaque, 32 * 32 / 8) << names.at(i).toStdString();
        // Square i begins at x = 128 * i, so "close", at index 3, is drawn from x 384.
        painter.drawPixmap(128 * i, 0, icon.pixmap(128, 128));
    }
    // Ends the painting before the sheet is saved, so that the painter no longer holds the image.
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(PELLIWICK_BINARY_DIR) + "/tests/gui/artwork.png"));
}

}  // namespace
