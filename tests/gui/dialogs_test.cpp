// The three boxes and the guard that shows escaped errors.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <stdexcept>

#include "base/exceptions.h"
#include "fakedialogs.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "modalguard.h"

using pelliwick::gui::Answer;

namespace {

// Keeps the order in which the box reports its buttons, so comparing with a list checks the order
// too. The mnemonic ampersands stay in the texts.
QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) {
        texts.append(button->text());
    }
    return texts;
}

}  // namespace

// The last character alone decides, compared by its code with '.' (46). '7' is 55 and '/' is 47,
// so both get a full stop; '-' is 45 and '!' is 33, so neither does. A closing '.' does not sort
// after itself and stays single; an empty text stays empty.
TEST(ErrorBoxText, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Unable to create directory", "Unable to create directory."},
        {"Stream read error.", "Stream read error."},
        {"Cannot open file C:\\x\\", "Cannot open file C:\\x\\."},  // '\' sorts after '.'
        {"Invalid data type for ''", "Invalid data type for ''"},   // '\'' sorts before '.'
        {"Done!", "Done!"},
        {"Ends in a digit 7", "Ends in a digit 7."},
        {"Ends in a slash /", "Ends in a slash /."},  // '/' is the first character after '.'
        {"Ends in a dash -", "Ends in a dash -"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pelliwick::gui::errorBoxText(QString::fromUtf8(c.message)),
                  QString::fromUtf8(c.shown))
            << c.message;
    }
}

TEST(MessageBoxes, AreMadeUpAsTheProgramShowsThem) {
    auto error = pelliwick::gui::makeErrorBox(nullptr, "Pelliwick", "Unable to create directory");
    EXPECT_EQ(error->windowTitle(), "Pelliwick");
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->text(), "Unable to create directory.");
    EXPECT_EQ(buttonTexts(*error), QStringList{"OK"});

    auto info = pelliwick::gui::makeInformationBox(nullptr, "Pelliwick", "Not found");
    EXPECT_EQ(info->windowTitle(), "Pelliwick");
    EXPECT_EQ(info->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(info->text(), "Not found");  // no full stop rule here
    EXPECT_EQ(buttonTexts(*info), QStringList{"OK"});

    auto notice = pelliwick::gui::makeNoticeBox(nullptr, "Pelliwick", "Another run is busy.");
    EXPECT_EQ(notice->windowTitle(), "Pelliwick");
    EXPECT_EQ(notice->icon(), QMessageBox::Information);
    EXPECT_EQ(notice->text(), "Another run is busy.");
    EXPECT_EQ(buttonTexts(*notice), QStringList{"OK"});

    auto question = pelliwick::gui::makeConfirmationBox(nullptr, "Create it?");
    EXPECT_EQ(question->windowTitle(), "Confirm");
    EXPECT_EQ(question->icon(), QMessageBox::Question);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(buttonTexts(*question), (QStringList{"&Yes", "&No"}));
    // Enter presses the default button and Escape the escape button; the keyboard test below
    // depends on this pair.
    EXPECT_EQ(question->defaultButton()->text(), "&Yes");
    EXPECT_EQ(question->escapeButton()->text(), "&No");
    // A path with markup characters is shown as typed.
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
}

// Opened with show() instead of exec(), which would block: each key or click is delivered before
// the next line asks the box for its answer.
TEST(ConfirmationBox, EnterAnswersYesEscapeAnswersNoClosingGivesNeither) {
    auto byEnter = pelliwick::gui::makeConfirmationBox(nullptr, "Q");
    byEnter->show();
    QTest::keyClick(byEnter.get(), Qt::Key_Return);
    EXPECT_EQ(pelliwick::gui::confirmationAnswer(*byEnter), Answer::Yes);

    auto byEscape = pelliwick::gui::makeConfirmationBox(nullptr, "Q");
    byEscape->show();
    QTest::keyClick(byEscape.get(), Qt::Key_Escape);
    EXPECT_EQ(pelliwick::gui::confirmationAnswer(*byEscape), Answer::No);

    auto byNo = pelliwick::gui::makeConfirmationBox(nullptr, "Q");
    byNo->show();
    for (QAbstractButton* button : byNo->buttons()) {
        if (button->text() == "&No") {
            button->click();
        }
    }
    EXPECT_EQ(pelliwick::gui::confirmationAnswer(*byNo), Answer::No);

    auto byCloseBox = pelliwick::gui::makeConfirmationBox(nullptr, "Q");
    byCloseBox->show();
    // A message box without an escape button ignores a request to close, so this also proves that
    // it has one.
    EXPECT_TRUE(byCloseBox->close());
    EXPECT_FALSE(byCloseBox->isVisible());
    // QMessageBox by itself counts closing as a press on its escape button, which is &No here, so
    // None shows that closing is told apart from an answered No.
    EXPECT_EQ(pelliwick::gui::confirmationAnswer(*byCloseBox), Answer::None);
}

namespace {

// Throws out of event() itself: QEvent::User gives one of the program's own errors, the type after
// it a standard exception. Other events go to QObject, which needs them for its own work.
class Throwing : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw pelliwick::EInOutError("Unable to create directory");
        }
        if (event->type() == QEvent::User + 1) {
            throw std::bad_alloc();
        }
        return QObject::event(event);
    }
};

}  // namespace

// sendEvent() delivers through the application object's notify() before it returns, so both errors
// are recorded when the list is compared. An exception that got past notify() would end this test
// before the second event was sent.
TEST(Application, ShowsAnErrorThatEscapesAnEventHandlerAndGoesOn) {
    // Null unless the running application object is the program's own class, as main() of these
    // tests makes it.
    auto* app = qobject_cast<pelliwick::gui::Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    FakeDialogs dialogs;
    app->setDialogs(&dialogs);
    Throwing target;
    QEvent first(QEvent::User);
    QCoreApplication::sendEvent(&target, &first);
    QEvent second(static_cast<QEvent::Type>(QEvent::User + 1));
    QCoreApplication::sendEvent(&target, &second);
    // The fake is a local and the application object outlives it, so the pointer is taken back
    // before the test ends.
    app->setDialogs(nullptr);
    // The fake receives the bare message: the full stop is added only when the real error box is
    // made.
    EXPECT_EQ(dialogs.errors, (QStringList{"Unable to create directory", "Out of memory"}));
}

// The real boxes run modal: answered here from inside their own event loop.
TEST(ModalDialogs, ShowTheBoxesModallyAndReturnTheAnswer) {
    pelliwick::gui::ModalDialogs dialogs("Pelliwick");
    QString seenTitle;
    QString seenText;
    // To be called before the dialog call it answers, because that call blocks; the zero timer
    // fires once the box's own event loop runs. The key is captured by value, as the parameter is
    // gone by then, while the two strings belong to the test and are still there.
    auto answerWith = [&](Qt::Key key) {
        QTimer::singleShot(0, [&, key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenText = static_cast<QMessageBox*>(box)->text();
            QTest::keyClick(box, key);
        });
    };

    answerWith(Qt::Key_Return);
    EXPECT_EQ(dialogs.confirm(nullptr, "Create it?"), Answer::Yes);
    EXPECT_EQ(seenTitle, "Confirm");
    answerWith(Qt::Key_Escape);
    EXPECT_EQ(dialogs.confirm(nullptr, "Create it?"), Answer::No);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dialogs.confirm(nullptr, "Create it?"), Answer::None);

    answerWith(Qt::Key_Return);
    dialogs.showError(nullptr, "Unable to create directory");
    EXPECT_EQ(seenTitle, "Pelliwick");
    EXPECT_EQ(seenText, "Unable to create directory.");

    // A box with a single button takes it as its escape button, so Escape closes this one too.
    answerWith(Qt::Key_Escape);
    dialogs.showInformation(nullptr, "Nothing found");
    EXPECT_EQ(seenText, "Nothing found");
}

// Wine keeps its drives in ~/.wine: the picker opens where it is told and lists dot-folders.
TEST(FolderPicker, OpensAtItsStartAndListsHiddenFolders) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(".wine/drive_c"));
    auto picker = pelliwick::gui::makeFolderPicker(nullptr, "Select Folder", home.path());
    EXPECT_EQ(picker->windowTitle(), "Select Folder");
    EXPECT_EQ(picker->directory().absolutePath(), home.path());
    EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(picker->testOption(QFileDialog::DontResolveSymlinks));
    // Qt's own dialog keeps its listing in a child model; a native picker has none to find.
    auto* listing = picker->findChild<QFileSystemModel*>();
    ASSERT_NE(listing, nullptr) << "not Qt's own picker";
    // The listing loads in the background; what it admits is told by its filter.
    const QDir admitted(home.path(), {}, QDir::Name, listing->filter());
    // QDir reads the folder at once with the model's filter, so .wine appears only if that filter
    // includes hidden entries.
    EXPECT_TRUE(admitted.entryList().contains(".wine")) << listing->filter();

    // Shown modally: the chosen folder, or nothing when cancelled.
    pelliwick::gui::ModalDialogs dialogs("Pelliwick");
    const QString driveC = home.filePath(".wine/drive_c");
    // Lives to the end of the test, so it covers both modal calls below.
    const ModalGuard guard("the folder picker did not close");
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(open, nullptr);
        open->selectFile(driveC);
        // accept() is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(open, "accept");
    });
    EXPECT_EQ(dialogs.pickFolder(nullptr, "Select Folder", home.path()), driveC);
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(dialogs.pickFolder(nullptr, "Select Folder", home.path()), std::nullopt);
}

// Each bitmap a run left is a row: its path, what became of it and why; Close or Escape closes.
TEST(UnhandledBitmapsDialog, ListsEachBitmapWithItsReason) {
    // The flag picks the word in the second column: true reads Failed, false reads Kept.
    const QList<pelliwick::gui::UnhandledScreenshot> bitmaps{
        {"/games/UT2003/System/Shot0003.bmp", true, "Stream read error"},
        {"/games/UT2003/System/Shot0004.bmp", false, "It holds no picture to convert"},
    };
    auto dialog = pelliwick::gui::makeUnhandledScreenshotsDialog(nullptr, "Pelliwick", bitmaps);
    EXPECT_EQ(dialog->windowTitle(), "Pelliwick");
    auto* list = dialog->findChild<QTreeWidget*>("BitmapList");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->accessibleName().isEmpty());
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QStringList rows[] = {
        {"/games/UT2003/System/Shot0003.bmp", "Failed", "Stream read error"},
        {"/games/UT2003/System/Shot0004.bmp", "Kept", "It holds no picture to convert"},
    };
    for (int i = 0; i < 2; ++i) {
        QStringList texts;
        // Goes by the list's own column count, so a fourth column would make the texts longer than
        // the expected three and fail.
        for (int column = 0; column < list->columnCount(); ++column) {
            texts.append(list->topLevelItem(i)->text(column));
        }
        EXPECT_EQ(texts, rows[i]) << i;
    }

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QString png = QStringLiteral(PELLIWICK_BINARY_DIR) + "/tests/gui/unhandled.png";
    EXPECT_TRUE(dialog->grab().save(png));
    // Sent to the list, not the dialog: the tree has to pass Escape on for the dialog to close.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    dialog->show();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Close), nullptr);
    buttons->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(dialog->isVisible());
}
