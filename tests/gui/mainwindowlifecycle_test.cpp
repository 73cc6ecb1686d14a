// The real main window from start to end over temporary folders: the start-up sequence with its
// questions answered by script, the Search button against a Wine prefix, and the settings saved
// when the window goes and brought back at the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bitmapfile.h"
#include "fakedialogs.h"
#include "gui/aboutdialog.h"
#include "gui/dialogs.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "gui/radiogroup.h"
#include "modalguard.h"
#include "os/filesystem.h"
#include "recordingnotifier.h"
#include "settings/settings.h"
#include "settings/settingspath.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "support/wineprefixfixture.h"

using pelliwick::gui::Answer;
using pelliwick::test::readFile;
using pelliwick::test::TempDir;
using pelliwick::test::wineKey;
using pelliwick::test::wineRegistry;

using pelliwick::gui::AboutDialog;
using pelliwick::gui::MainWindow;

namespace {

// The whole string is compared with the recorded message, so its capitals count too. It is
// expected once after a search that ends with neither a folder nor an error.
const QString kNotFound =
    "UT/UT2003 information Not found in registry or at default install location";

// Paths here are std::string and widgets give QString, so this brings both sides of a comparison
// to one type. The bytes are read as UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A machine for one test: the program in bin/, a Wine prefix laid out as Wine lays it out (drive
// C: a relative link to drive_c) with a second drive D:, and whatever the test puts there.
class MainWindowLifecycleTest : public testing::Test {
protected:
    void SetUp() override { pelliwick::test::layOutMachine(tmp); }

    // The settings path follows from the executable's path, so a test that moves the program moves
    // its settings too: bin/pelliwick gives bin/pelliwick.INI, games/UT/pelliwick gives
    // games/UT/pelliwick.INI. The Wine prefix stays the same in both cases.
    pelliwick::StartupEnvironment environment(const std::string& executable) const {
        const std::string exe = tmp / executable;
        return {exe,
                {pelliwick::settingsPathBeside(exe), "pelliwick Settings"},
                pelliwick::WinePrefix(tmp / "prefix")};
    }

    // As the program starts: FormCreate runs while the window is built, then it is shown.
    void start(const std::string& executable = "bin/pelliwick") {
        // Questions can be asked while the window is being built, so their answers must be queued
        // in dialogs before this call. If form still held a window, the new one would be built
        // before the old one was destroyed; tests therefore end the first window before starting
        // another.
        form = std::make_unique<MainWindow>(dialogs, environment(executable));
        form->show();
        QApplication::setActiveWindow(form.get());
        // Focus, and with it the typing and Tab steps in the tests, depends on the window being
        // active, so the start waits for that. ASSERT_TRUE returns from the function it stands in,
        // which is why start() has to return void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // As the program ends: the window closes, the loop ends, the window is destroyed.
    void close() {
        // The close comes first so that the window ends the way a user ends it, with a run stopped
        // if one is going. With a tray available, closing only hides the window, so the tray test
        // uses quitProgram() instead.
        form->close();
        form.reset();
    }

    // Holds for the default executable only; a test that starts the program from another folder
    // must build the path itself.
    std::string settingsFile() const { return tmp / "bin/pelliwick.INI"; }

    // The body needs "\r\n" between its lines, because only the section header is supplied here.
    // Keys left out of the body are simply missing from the file, which some tests rely on.
    void writeSettings(const std::string& body) const {
        tmp.write("bin/pelliwick.INI", "[pelliwick Settings]\r\n" + body);
    }

    // Takes the complete line, "@=" included, so that a test can register a value of another type,
    // such as a dword or hex bytes, as well as a command string.
    void registerUt2003(const std::string& defaultValueLine) const {
        tmp.write("prefix/system.reg",
                  wineRegistry(wineKey(pelliwick::test::kUt2003CommandKey, defaultValueLine)));
    }

    // A folder holding the given game's executable; returns it with a trailing "/".
    std::string gameFolder(const std::string& relative, const std::string& executableTail) const {
        // The letter case of the tail matters on a case-sensitive file system. The tests pass both
        // "system/" and "System/", so both spellings of the folder have to be recognised.
        tmp.write(relative + "/" + executableTail, "MZ");
        // The "/" operator binds tighter than "+", so the path is joined first and the trailing
        // delimiter added after it. The tests compare this form directly with the text of the
        // folder field.
        return tmp / relative + "/";
    }

    // Expected paths come from the same WinePrefix class that the window is given. A trailing
    // backslash comes back as a trailing "/", so callers can append "ScreenShots/" to the result.
    std::string hostPath(const std::string& windowsPath) const {
        return pelliwick::WinePrefix(tmp / "prefix").hostPath(windowsPath);
    }

    // The folder goes in as given, and its ending matters: an offer from a default install
    // location is expected without a trailing "/", one from the registry with it.
    static QString folderFound(const QString& item, const std::string& folder) {
        return "Found " + item + " in " + q(folder) +
               ".  Choose \"Yes\" to use this directory,  or \"No\" to keep looking?";
    }

    // Sends a real press and release to the middle of the widget, so a disabled widget ignores it
    // as it would for a user.
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Selecting the old text makes the first key replace it; otherwise the new path would be added
    // to the old one. An empty text would send no key and leave the field as it was.
    void retype(pelliwick::gui::LabeledEdit* edit, const std::string& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, q(text));
    }

    // Members are destroyed in reverse order, so form goes first, while the dialogs and the folder
    // it works with still exist. Keep form last.
    TempDir tmp;
    FakeDialogs dialogs;
    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowLifecycleTest, EveryChoiceSurvivesARestartAndTheFileIsUpdatedInPlace) {
    const std::string ut2003 = gameFolder("games/UT2003", "system/UT2003.exe");
    const std::string ut = gameFolder("games/UT", "System/UnrealTournament.exe");
    const std::string shots1 = tmp.folder("shots1") + "/";
    const std::string shots2 = tmp.folder("shots2") + "/";
    // The comment line before the section and the [Other] section after it are there to show that
    // saving changes values in place and leaves the rest of the file alone.
    tmp.write("bin/pelliwick.INI", "; kept as written\r\n[pelliwick Settings]\r\nUT Dir=" + ut2003 +
                                       "\r\nScreen Shot Dir=" + shots1 +
                                       "\r\nConvertMode=0\r\nGameType=0\r\nDTRename=0\r\n"
                                       "[Other]\r\nKept=yes\r\n");

    start();
    EXPECT_EQ(form->widgets().gameFolder->text(), q(ut2003));
    EXPECT_EQ(form->widgets().destination->text(), q(shots1));

    // Every choice changed the way a user changes it.
    retype(form->widgets().gameFolder, ut);
    // The mode is picked before the destination is typed, because a disabled field takes no keys.
    // The check that follows stops the test here instead of letting it fail later on the saved
    // file.
    click(form->widgets().modes->item(2));
    ASSERT_TRUE(form->widgets().destination->isEnabled());
    retype(form->widgets().destination, shots2);
    click(form->widgets().gameTypes->item(1));
    click(form->widgets().renameBox);
    close();

    // The whole text is compared, so a reordered key, a changed line ending or a lost foreign line
    // fails as surely as a wrong value.
    EXPECT_EQ(readFile(settingsFile()),
              "; kept as written\r\n[pelliwick Settings]\r\nUT Dir=" + ut +
                  "\r\nScreen Shot Dir=" + shots2 +
                  "\r\nConvertMode=2\r\nGameType=1\r\nDTRename=1\r\n[Other]\r\nKept=yes\r\n");

    start();
    EXPECT_EQ(form->widgets().gameFolder->text(), q(ut));
    EXPECT_EQ(form->widgets().destination->text(), q(shots2));
    EXPECT_EQ(form->widgets().modes->itemIndex(), 2);
    // Nothing in the file says whether the field is enabled; that has to follow from the restored
    // mode 2.
    EXPECT_TRUE(form->widgets().destination->isEnabled());
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 1);
    EXPECT_EQ(form->widgets().searchButton->text(), "Search For UT");
    EXPECT_TRUE(form->widgets().renameBox->isChecked());
    // The recorder was not replaced between the two starts, so the empty lists cover both starts
    // and the close between them.
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// The Search button on a window started from a valid settings file (no question at start), with
// a destination typed by the user.
TEST_F(MainWindowLifecycleTest, SearchButton) {
    const struct {
        const char* name;
        const char* registryValue;  // the default value line, or nothing registered
        bool hit;
        const char* error;  // as raised; the error box adds no full stop after "'"
    } cases[] = {
        {"registry hit", R"(@="D:\\Games\\UT2003\\System\\UT2003.exe %1")", true, nullptr},
        {"nothing found", nullptr, false, nullptr},
        {"wrong value type", "@=dword:00000001", false, "Invalid data type for ''"},
    };
    const std::string ut2003 = gameFolder("games/UT2003", "system/UT2003.exe");
    // The registered command D:\Games\UT2003\System\UT2003.exe leads here: drive D: is disk-d, and
    // the System folder and the file name are dropped. The folder differs from the one in the
    // settings, so a hit shows in the field.
    const std::string found = gameFolder("disk-d/Games/UT2003", "System/UT2003.exe");
    const std::string restored = tmp.folder("restored") + "/";
    // Restored, typed and found destinations are three different folders, so the text left in the
    // field tells which step set it last.
    const std::string typed = tmp.folder("typed") + "/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings("UT Dir=" + ut2003 + "\r\nScreen Shot Dir=" + restored +
                      "\r\nConvertMode=1\r\n");
        // Clears the registry of the pass before, so that a null registryValue really means
        // nothing is registered. The call returns false without throwing if there is no such file.
        std::filesystem::remove(tmp / "prefix/system.reg");
        if (c.registryValue) {
            registerUt2003(c.registryValue);
        }
        dialogs = FakeDialogs();
        start();
        retype(form->widgets().destination, typed);
        ASSERT_FALSE(form->widgets().searchButton->isHidden());
        click(form->widgets().searchButton);

        if (c.hit) {
            EXPECT_EQ(form->widgets().gameFolder->text(), q(found));
            EXPECT_EQ(form->widgets().destination->text(), q(found + "ScreenShots/"));
        } else {
            EXPECT_EQ(form->widgets().gameFolder->text(), q(ut2003));
            EXPECT_EQ(form->widgets().destination->text(), q(typed));
        }
        // The message belongs to a plain miss only. A hit fills the fields, and a value of the
        // wrong type is reported as an error instead, with both fields left as they were.
        EXPECT_EQ(dialogs.informations, c.hit || c.error ? QStringList() : QStringList{kNotFound});
        EXPECT_EQ(dialogs.errors, c.error ? QStringList{c.error} : QStringList());
        // The comparison above does not stop the test when it fails, so the list is checked again
        // before at(0) is used.
        if (c.error && !dialogs.errors.isEmpty()) {
            EXPECT_EQ(pelliwick::gui::errorBoxText(dialogs.errors.at(0)), c.error);
        }
        EXPECT_TRUE(dialogs.questions.isEmpty());
        form.reset();
    }
}

TEST_F(MainWindowLifecycleTest, FirstStartInsideAGameFolderAsksNothingAndLocksTheFolder) {
    const std::string game = gameFolder("games/UT", "System/UnrealTournament.exe");
    tmp.write("games/UT/pelliwick");
    // Another game is registered as well, yet the folder the program lies in wins: no question is
    // asked and the game type becomes 1.
    registerUt2003(R"(@="D:\\Games\\UT2003\\System\\UT2003.exe %1")");

    start("games/UT/pelliwick");
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(form->widgets().gameFolder->text(), q(game));
    EXPECT_FALSE(form->widgets().gameFolder->isEnabled());
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 1);
    EXPECT_FALSE(form->widgets().gameTypes->isEnabled());
    EXPECT_TRUE(form->widgets().searchButton->isHidden());
    EXPECT_EQ(form->widgets().destination->text(), q(game + "ScreenShots/"));
    EXPECT_FALSE(form->widgets().destination->isEnabled());
    EXPECT_EQ(form->widgets().modes->itemIndex(), 0);
    EXPECT_FALSE(form->widgets().renameBox->isChecked());

    close();
    // There was no settings file before this start, so the close has to create one, and beside the
    // program instead of in bin/.
    EXPECT_TRUE(pelliwick::fileExists(tmp / "games/UT/pelliwick.INI"));
}

TEST_F(MainWindowLifecycleTest, FirstStartOffersEachGameFoundUntilOneIsAccepted) {
    tmp.write("prefix/drive_c/UT2003/system/UT2003.exe", "MZ");
    tmp.write("prefix/drive_c/UnrealTournament/System/UnrealTournament.exe", "MZ");
    const std::string ut2003 = hostPath("c:\\UT2003");
    const std::string ut = hostPath("c:\\UnrealTournament");
    const QString offer2003 = folderFound("Unreal Tournament 2003", ut2003);
    const QString offerUt = folderFound("Unreal Tournament", ut);
    // Any answer but Yes moves on to the next game. With None then Yes, the first offer is passed
    // over and the second accepted, giving type 1. With No twice there is nothing left to offer,
    // and the game offered last stays in the fields all the same.
    const struct {
        const char* name;
        std::deque<Answer> answers;
        QStringList questions;
        int gameType;
        std::string gameDirectory;
    } cases[] = {
        {"first accepted", {Answer::Yes}, {offer2003}, 0, ut2003 + "/"},
        {"closed, then accepted", {Answer::None, Answer::Yes}, {offer2003, offerUt}, 1, ut + "/"},
        {"both rejected", {Answer::No, Answer::No}, {offer2003, offerUt}, 1, ut + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = FakeDialogs();
        dialogs.answers = c.answers;
        start();
        // Comparing the full list also shows where the offers stop: after a Yes to the first, the
        // second question must not appear.
        EXPECT_EQ(dialogs.questions, c.questions);
        EXPECT_EQ(form->widgets().gameTypes->itemIndex(), c.gameType);
        EXPECT_EQ(form->widgets().gameFolder->text(), q(c.gameDirectory));
        EXPECT_EQ(form->widgets().destination->text(), q(c.gameDirectory + "ScreenShots/"));
        EXPECT_EQ(form->widgets().modes->itemIndex(), 0);
        EXPECT_TRUE(form->widgets().gameFolder->isEnabled());
        EXPECT_FALSE(form->widgets().searchButton->isHidden());
        form.reset();
        // Makes the next pass a first start again; settings left by this one would be restored and
        // the offers skipped.
        std::filesystem::remove(settingsFile());
    }
}

TEST_F(MainWindowLifecycleTest, FirstStartWithNoGameFoundAsksNothingAndOffersTheSearch) {
    start();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(dialogs.informations.isEmpty());
    // The game folder is empty, and the delimiter added to it gives "/". The destination is built
    // on that, hence "/ScreenShots/".
    EXPECT_EQ(form->widgets().gameFolder->text(), "/");
    EXPECT_EQ(form->widgets().destination->text(), "/ScreenShots/");
    const QString noGame =
        "No game was found: choose the game's folder with Browse\u2026 beside Unreal Tournament "
        "Directory, or look for it with Search For UT.";
    EXPECT_EQ(form->widgets().status->text(), noGame);
    // Go has nothing to convert from and says so again, rather than report a run over the root.
    form->widgets().status->clear();
    form->widgets().goButton->click();
    EXPECT_FALSE(form->runGoing());
    EXPECT_EQ(form->widgets().status->text(), noGame);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 1);
    EXPECT_FALSE(form->widgets().searchButton->isHidden());
    EXPECT_EQ(form->widgets().searchButton->text(), "Search For UT");
    // Pixmaps are compared as images, since QPixmap has no comparison of content. The same size
    // and device pixel ratio are asked for so that both sides have the same pixels. Index 1
    // matches the selected game type.
    EXPECT_EQ(
        form->widgets().gameIcon->pixmap().toImage(),
        form->widgets().gameIcons.at(1).pixmap(QSize(32, 32), form->devicePixelRatioF()).toImage());
}

// A new user: Wine prefix with UT2003 installed at C:\UT2003 and registered by its installer
// (a quoted command), the program elsewhere, no settings yet.
TEST_F(MainWindowLifecycleTest, NewUserIsAskedOnceConvertsAndIsAskedNothingNextTime) {
    // Once the registry file's escapes are undone, the value reads "C:\UT2003\System\UT2003.exe"
    // "%1", with quotes round each part. The folder has to be found inside the first pair.
    registerUt2003(R"(@="\"C:\\UT2003\\System\\UT2003.exe\" \"%1\"")");
    tmp.write("prefix/drive_c/UT2003/System/UT2003.exe", "MZ");
    writeBitmap(q(tmp / "prefix/drive_c/UT2003/System/Shot00001.bmp"), 7, 5);
    const std::string game = hostPath("C:\\UT2003\\");
    // Checks the expected path itself before the window's text is compared with it, since the
    // later expectations are built on it.
    ASSERT_TRUE(pelliwick::folderExists(game));
    const std::string shots = game + "ScreenShots/";

    dialogs.answers = {Answer::Yes};
    start();
    EXPECT_EQ(dialogs.questions, QStringList{folderFound("Unreal Tournament 2003", game)});
    EXPECT_EQ(form->widgets().gameFolder->text(), q(game));
    EXPECT_EQ(form->widgets().destination->text(), q(shots));

    // Pick "move to the destination"; leaving the destination field offers to create it.
    click(form->widgets().modes->item(1));
    // Tab can only make the field lose focus if it has it first, and losing it is what raises the
    // question about creating the folder.
    form->widgets().destination->setFocus();
    dialogs.answers = {Answer::Yes};
    QTest::keyClick(form->widgets().destination, Qt::Key_Tab);
    // The recorder still holds the question from the start, so two means that leaving the field
    // asked exactly one more.
    EXPECT_EQ(dialogs.questions.size(), 2);
    ASSERT_TRUE(pelliwick::folderExists(shots));
    click(form->widgets().goButton);
    // The run goes on after the click returns, so the status and the folder may only be read once
    // it has ended.
    form->waitForRun();
    EXPECT_EQ(form->widgets().status->text(), "Converted 1 of 1 files.");
    const QStringList jpegs = QDir(q(shots)).entryList(QDir::Files);
    ASSERT_EQ(jpegs.size(), 1);
    EXPECT_TRUE(isJpeg(q(shots) + jpegs.at(0)));
    close();

    dialogs = FakeDialogs();
    // The settings saved by close() are all that differs from the first start: the game is still
    // registered, but is no longer offered.
    start();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(form->widgets().gameFolder->text(), q(game));
    EXPECT_EQ(form->widgets().destination->text(), q(shots));
    EXPECT_EQ(form->widgets().modes->itemIndex(), 1);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// The note that the window goes on in the tray is said the first time it goes there, and never
// again, whatever restarts come between; a settings file from before the note reads as not said.
TEST_F(MainWindowLifecycleTest, TheTrayNoteIsSaidOnceForGood) {
    const std::string game = gameFolder("games/UT2003", "System/UT2003.exe");
    // AutoConvert=1 makes the window watch from the start, which the tray case needs. The file is
    // written once, before the loop, so the second pass reads what the first one saved.
    writeSettings("UT Dir=" + game + "\r\nScreen Shot Dir=" + game +
                  "ScreenShots/\r\nConvertMode=0\r\nGameType=0\r\nDTRename=0\r\nAutoConvert=1\r\n");
    const QString note =
        "Pelliwick goes on converting new screenshots from the tray. To end it, choose Quit "
        "there or File > Exit.";
    for (const QStringList& expected : {QStringList{note}, QStringList{}}) {
        start();
        // The notifier writes into this list, so the window is destroyed at the end of each pass
        // before the list goes out of scope.
        QStringList said;
        form->setNotifier(recordingNotifier(said));
        // Set by hand, so the result does not depend on the desktop the test runs on having a
        // tray.
        form->autoConvert()->setTrayAvailable(true);
        ASSERT_TRUE(form->autoConvert()->running());
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->autoConvert()->running()) << "into the tray, still watching";
        form->close();  // the way back and into the tray again says nothing more
        QCoreApplication::processEvents();
        EXPECT_EQ(said, expected);
        // With the tray available another close would only hide the window again; this call really
        // ends the program.
        form->quitProgram();
        form.reset();
        EXPECT_NE(readFile(settingsFile()).find("TrayNoteShown=1\r\n"), std::string::npos);
    }
}

// Closing the window during a run stops it: what was started is finished, then the choices are
// saved.
TEST_F(MainWindowLifecycleTest, ClosingDuringARunStopsItThenSavesTheSettings) {
    const std::string game = gameFolder("games/UT2003", "system/UT2003.exe");
    constexpr int kCount = 30;
    for (int i = 0; i < kCount; ++i) {
        // Noise compresses badly, and thirty such images keep the run going long enough to be
        // interrupted. Each has its own seed and name, Shot1000 to Shot1029.
        tmp.write("games/UT2003/system/Shot" + std::to_string(1000 + i) + ".bmp",
                  pelliwick::test::noiseBitmap(480, 320, static_cast<std::uint32_t>(i)));
    }
    writeSettings("UT Dir=" + game + "\r\nScreen Shot Dir=" + tmp.folder("shots") +
                  "/\r\nConvertMode=0\r\nGameType=0\r\nDTRename=0\r\n");
    start();
    // Changed before the run starts, from 0 in the file to 1, so that the saved file shows whether
    // the choices were still written after the run was stopped.
    click(form->widgets().renameBox);
    click(form->widgets().goButton);
    // If the run had already ended, the close would interrupt nothing and the checks below would
    // prove nothing.
    ASSERT_TRUE(form->runGoing());
    close();

    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_NE(readFile(settingsFile()).find("DTRename=1"), std::string::npos);
    int bitmapsLeft = 0;
    int jpegs = 0;
    for (const std::string& name : pelliwick::test::entryNames(game + "system")) {
        if (name == "UT2003.exe") {
            continue;
        }
        // The length is tested first because size() is unsigned: for a name shorter than four
        // characters the subtraction would wrap and substr would throw.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") {
            ++bitmapsLeft;
        } else if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") {
            EXPECT_TRUE(isJpeg(q(game + "system/" + name))) << name;
            ++jpegs;
        } else {
            // Anything that is neither bitmap nor JPEG counts as a half-finished output of the
            // stopped run.
            ADD_FAILURE() << "left behind: " << name;
        }
    }
    // Each screenshot must be there exactly once, converted or not: 12 JPEGs need 18 bitmaps
    // beside them. A source kept next to its result would raise the sum, a lost one lower it.
    EXPECT_EQ(bitmapsLeft + jpegs, kCount);
}

TEST_F(MainWindowLifecycleTest, AReadOnlySettingsFileIsNamedInTheErrorBoxAndKeepsItsContent) {
    const std::string game = gameFolder("games/UT2003", "system/UT2003.exe");
    writeSettings("UT Dir=" + game + "\r\nScreen Shot Dir=" + tmp.folder("shots") + "/\r\n");
    ASSERT_EQ(::chmod(settingsFile().c_str(), 0444), 0);
    const std::string before = readFile(settingsFile());

    start();
    // Gives the window a changed choice to save, so that unchanged content afterwards means the
    // write was refused.
    click(form->widgets().renameBox);
    close();
    EXPECT_EQ(dialogs.errors, QStringList{q("Unable to write to " + settingsFile())});
    EXPECT_EQ(readFile(settingsFile()), before);
}

// Errors during start-up end the sequence where they arise; the window opens all the same.
TEST_F(MainWindowLifecycleTest, AnErrorAtStartUpIsShownAndTheWindowOpensWithTheStateReached) {
    // An empty destination and Yes: the rest of the file is not applied and the game directory
    // gets no trailing delimiter.
    const std::string game = gameFolder("games/UT", "System/UnrealTournament.exe");
    // The delimiter is cut off so that the check below can tell whether the start-up got as far as
    // adding it.
    const std::string gameText = game.substr(0, game.size() - 1);
    writeSettings("UT Dir=" + gameText +
                  "\r\nScreen Shot Dir=\r\nConvertMode=2\r\nGameType=1\r\nDTRename=1\r\n");
    dialogs.answers = {Answer::Yes};
    start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.questions,
              QStringList{q(std::string(pelliwick::kCreateDestinationQuestion))});
    ASSERT_EQ(dialogs.errors, QStringList{"Unable to create directory"});
    EXPECT_EQ(pelliwick::gui::errorBoxText(dialogs.errors.at(0)), "Unable to create directory.");
    EXPECT_EQ(form->widgets().gameFolder->text(), q(gameText));
    EXPECT_EQ(form->widgets().destination->text(), "");
    // The file asks for rename on, mode 2 and game type 1. All three controls still show their
    // starting values, because the failed folder creation ended the sequence before they were
    // applied.
    EXPECT_FALSE(form->widgets().renameBox->isChecked());
    EXPECT_EQ(form->widgets().modes->itemIndex(), 0);
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 0);
    form.reset();

    // A registry value of the wrong type met by the first offer.
    std::filesystem::remove(settingsFile());
    registerUt2003("@=hex:01,02");
    dialogs = FakeDialogs();
    start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(dialogs.errors, QStringList{"Invalid data type for ''"});
    // The field is empty here, whereas a start that finds no game shows "/": the error ended the
    // sequence before the delimiter was added.
    EXPECT_EQ(form->widgets().gameFolder->text(), "");
    EXPECT_EQ(form->widgets().gameTypes->itemIndex(), 0);
}

TEST_F(MainWindowLifecycleTest, HelpAboutShowsTheBoxForTheWindowsExecutableAndDestroysIt) {
    // No version block; a date that tells this file from the test program.
    const std::string executable = tmp.write("bin/pelliwick");
    // The first entry is the access time, the second the modification time. Noon keeps the local
    // date at 5 March in zones up to twelve hours behind UTC and less than twelve ahead.
    const struct timespec noon[2] = {{1046865600, 0}, {1046865600, 0}};  // 5 March 2003, 12:00 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, executable.c_str(), noon, 0), 0);
    // The separator is taken from the system, so the expected date, month first, fits whatever
    // locale the test runs under.
    const QString sep = pelliwick::gui::AboutSources::system().dateSeparator;
    start();

    bool seen = false;
    // Must be queued before the action is triggered, because the modal box holds up trigger()
    // until it closes. The timer then fires inside the box's own event loop.
    QTimer::singleShot(0, form.get(), [&] {
        auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            ADD_FAILURE() << "no About box is open";
            return;
        }
        seen = true;
        EXPECT_EQ(about->parentWidget(), form.get());
        EXPECT_EQ(about->productName->text(), "Pelliwick");
        EXPECT_EQ(about->version->text(), "Version 0.0.0    3" + sep + "5" + sep + "2003");
        about->okButton->click();
    });
    // Has to exist before trigger() and outlive it, since a box that stayed open would otherwise
    // hang the test.
    const ModalGuard guard("the About box did not close");
    form->widgets().aboutAction->trigger();
    // Without this check the test could pass with the expectations inside the timer never having
    // run.
    EXPECT_TRUE(seen);
    // The box is a child of the window, so if it were merely hidden it would still be found here,
    // and one more would remain after every opening.
    EXPECT_TRUE(form->findChildren<AboutDialog*>().isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// Closing the folder-invalid question by its close box is no "No": the restored folder is not
// kept and the search runs.
TEST_F(MainWindowLifecycleTest, ClosingTheFolderInvalidQuestionStillSearches) {
    const std::string found = gameFolder("disk-d/Games/UT2003", "System/UT2003.exe");
    registerUt2003(R"(@="D:\\Games\\UT2003\\System\\UT2003.exe %1")");
    const std::string shots = tmp.folder("shots") + "/";
    // The folder gone/ is never created, so the restored path is invalid and the question comes up
    // at start.
    writeSettings("UT Dir=" + tmp / "gone/" + "\r\nScreen Shot Dir=" + shots +
                  "\r\nGameType=0\r\n");
    // None closes the question about the invalid folder, and Yes then accepts the game that the
    // search offers.
    dialogs.answers = {Answer::None, Answer::Yes};
    start();
    EXPECT_EQ(
        dialogs.questions,
        (QStringList{"Your UT path appears to be invalid.  Would you like to Search forfor UT2003?",
                     folderFound("Unreal Tournament 2003", found)}));
    EXPECT_EQ(form->widgets().gameFolder->text(), q(found));
}

}  // namespace
