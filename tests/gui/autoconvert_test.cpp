// "Convert new screenshots automatically" on the real window, offscreen: new screenshots are
// converted by the watcher's thread with a notification after each batch (to a stand-in
// notification service on a private D-Bus bus), Go works beside it without finding the folder
// busy, the status bar says what it does, and the tray icon stands in for a minimised window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>
#include <functional>

#include "bitmapfile.h"
#include "fakedialogs.h"
#include "gui/autoconvert.h"
#include "gui/desktopnotifier.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "gui/nametemplaterow.h"
#include "notificationservice.h"
#include "privatebus.h"
#include "recordingnotifier.h"
#include "support/tempdir.h"
#include "trayaction.h"

using pelliwick::gui::MainWindow;

namespace {

using pelliwick::gui::AutoConvert;
using pelliwick::test::TempDir;

class AutoConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work / "game/system");
        form.widgets().gameFolder->setText(QString::fromStdString(work / "game"));
    }
    QString system() const { return QString::fromStdString(work / "game/system/"); }
    // Converting into the destination with a template the watch cannot follow ("%q").
    void chooseARefusedTemplate() {
        std::filesystem::create_directories(work / "shots");
        pelliwick::Choices choices = form.choices();
        choices.mode = pelliwick::ConversionMode::ToDestination;
        choices.destination = work / "shots/";
        choices.nameTemplate = "{game}/%q";
        form.setChoices(choices);
    }

    TempDir work;
    FakeDialogs dialogs;
    MainWindow form{dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly};
};

TEST_F(AutoConvertTest, TickedItConvertsEachNewScreenshotAndTellsOfTheBatch) {
    QSignalSpy batches(form.autoConvert(), &AutoConvert::batchConverted);
    form.widgets().autoConvertBox->click();
    ASSERT_TRUE(form.choices().autoConvert);
    ASSERT_TRUE(form.autoConvert()->running());
    writeBitmap(system() + "Shot0001.bmp", 8, 6);
    ASSERT_TRUE(batches.wait(60'000));
    EXPECT_EQ(batches.at(0).at(0).toString(), "1 screenshot converted to " + system());
    EXPECT_TRUE(isJpeg(system() + "Shot0001.jpg"));

    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.autoConvert()->running());
    writeBitmap(system() + "Shot0002.bmp", 8, 6);
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(system() + "Shot0002.bmp"));
}

TEST_F(AutoConvertTest, GoStepsInWithoutFindingTheFolderBusyAndTheWatchGoesOn) {
    form.widgets().autoConvertBox->click();
    writeBitmap(system() + "Shot0001.bmp", 8, 6);
    writeBitmap(system() + "Shot0002.bmp", 8, 6);
    form.widgets().goButton->click();
    EXPECT_FALSE(form.autoConvert()->running()) << "the watch steps aside for the whole run";
    form.waitForRun();
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(form.widgets().status->text().startsWith("Converted"))
        << form.widgets().status->text().toStdString();
    EXPECT_TRUE(form.autoConvert()->running());
    EXPECT_FALSE(QFileInfo::exists(system() + "Shot0001.bmp"));
    EXPECT_FALSE(QFileInfo::exists(system() + "Shot0002.bmp"));
}

// A template the watch could not follow holds it as a pause does (it stays on, and nothing is
// converted), with why in the status bar, whether it stood when the box was ticked or was typed
// since; mended, the watch goes on and converts what came meanwhile.
TEST_F(AutoConvertTest, ARefusedTemplateHoldsTheWatchUntilItIsMended) {
    chooseARefusedTemplate();
    const QString held =
        "Watching waits for a name template it can follow: The name template holds \"%q\", which "
        "is not one of %Y %m %d %H %M %S %%";
    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.autoConvert()->running());
    EXPECT_TRUE(form.autoConvert()->on());
    EXPECT_EQ(form.widgets().status->text(), held);
    writeBitmap(system() + "Shot0001.bmp", 8, 6);

    QSignalSpy status(&form, &MainWindow::statusChanged);
    QSignalSpy batches(form.autoConvert(), &AutoConvert::batchConverted);
    QLineEdit* edit = form.widgets().nameRow->edit();
    edit->setText("{game}/{name}");
    ASSERT_TRUE(status.wait(60'000));  // followed a moment after the last change
    EXPECT_TRUE(form.autoConvert()->running());
    ASSERT_TRUE(batches.wait(60'000));
    EXPECT_FALSE(QFileInfo::exists(system() + "Shot0001.bmp"));

    status.clear();
    edit->setText("{game}//{name}");
    ASSERT_TRUE(status.wait(60'000));
    EXPECT_FALSE(form.autoConvert()->running());
    EXPECT_TRUE(form.autoConvert()->on());
    EXPECT_TRUE(form.widgets().status->text().startsWith("Watching waits for a name template"));
    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.autoConvert()->on());
    EXPECT_EQ(form.widgets().status->text(), "");
}

// A template mended just before the window goes into the tray is followed there: the watch it
// held goes on, as it would have a moment later with the window open.
TEST_F(AutoConvertTest, ATemplateMendedAsTheWindowClosesFreesTheWatchInTheTray) {
    form.show();
    form.autoConvert()->setTrayAvailable(true);
    chooseARefusedTemplate();
    form.widgets().autoConvertBox->click();
    ASSERT_FALSE(form.autoConvert()->running());

    form.widgets().nameRow->edit()->setText("{game}/{name}");
    form.close();  // no event is handled in between: the change still waits to be followed
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.autoConvert()->running());
    form.quitProgram();
}

// The watch follows the choices: another game folder chosen (as Search chooses one) is the one
// watched from then on.
TEST_F(AutoConvertTest, AnotherGameFolderChosenIsTheOneWatched) {
    std::filesystem::create_directories(work / "other/System");
    QSignalSpy batches(form.autoConvert(), &AutoConvert::batchConverted);
    form.widgets().autoConvertBox->click();
    pelliwick::Choices choices = form.choices();
    choices.gameDirectory = work / "other/";
    form.setChoices(choices);
    const QString other = QString::fromStdString(work / "other/System/");
    // Written until the watch has moved over: the first one it sees is converted.
    for (int i = 1; batches.isEmpty() && i < 600; ++i) {
        writeBitmap(other + QString("Shot%1.bmp").arg(i, 4, 10, QChar('0')), 8, 6);
        batches.wait(100);
    }
    ASSERT_FALSE(batches.isEmpty());
    EXPECT_TRUE(batches.at(0).at(0).toString().endsWith(other));
    writeBitmap(system() + "Shot0001.bmp", 8, 6);
    QTest::qWait(300);
    EXPECT_TRUE(QFileInfo::exists(system() + "Shot0001.bmp"))
        << "the old folder is watched no more";
    form.widgets().autoConvertBox->click();
}

// After a batch converted while the window is not the active one, the desktop's notification
// service hears of it, and its "Open folder" opens the folder the results went to, as on disk.
// The status bar says what the watch does.
TEST_F(AutoConvertTest, ABatchIsToldToTheDesktopAndInTheStatusBar) {
    if (!pelliwick::test::PrivateBus::daemonInstalled()) {
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
    }
    pelliwick::test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    pelliwick::test::NotificationService service(bus.connect(), {"body", "actions"});
    ASSERT_TRUE(service.registered());
    auto* notifier = new pelliwick::gui::DesktopNotifier(bus.connect());
    notifier->setReplyTimeout(60'000);  // the product's five seconds are too few for a loaded bus
    QStringList opened;
    notifier->setFolderOpener([&opened](const QString& folder) { opened.append(folder); });
    form.setNotifier(notifier);
    // The folder is "System" on disk while the choices spell no case at all.
    std::filesystem::rename(work / "game/system", work / "game/System");
    const QString onDisk = QString::fromStdString(work / "game/System/");

    form.widgets().autoConvertBox->click();
    EXPECT_EQ(form.widgets().status->text(),
              "Watching " + QString::fromStdString(work / "game/System") + " for new screenshots");
    ASSERT_FALSE(form.isActiveWindow());
    writeBitmap(onDisk + "Shot0001.bmp", 8, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.isEmpty(); }, 60'000));
    const auto& call = service.calls.at(0);
    EXPECT_EQ(call.summary, "Pelliwick");
    EXPECT_EQ(call.body, "1 screenshot converted to " + onDisk);
    EXPECT_TRUE(call.actions.contains("Open folder"));
    EXPECT_EQ(form.widgets().status->text(), call.body);

    service.invokeAction(1, "open-folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20'000));
    EXPECT_EQ(opened.at(0), onDisk);
    EXPECT_TRUE(QFileInfo::exists(opened.at(0)));
    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.widgets().status->text().startsWith("Watching"));
}

TEST_F(AutoConvertTest, TheTrayIconShowsOnlyWhileOnAndTheWindowIsMinimised) {
    form.show();
    form.showMinimized();
    EXPECT_FALSE(form.autoConvert()->trayIcon()->isVisible()) << "off: no icon";
    form.showNormal();
    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.autoConvert()->trayIcon()->isVisible()) << "window in sight";
    form.showMinimized();
    EXPECT_TRUE(form.autoConvert()->trayIcon()->isVisible());
    form.showNormal();
    EXPECT_FALSE(form.autoConvert()->trayIcon()->isVisible());
    form.widgets().autoConvertBox->click();
}

// File > Exit and the Close button end the program while the watch goes, as the tray's Quit does;
// only the title bar's close and minimising put the window into a tray.
TEST_F(AutoConvertTest, ExitAndCloseEndTheProgramWhileItWatches) {
    const std::function<void()> ways[] = {[this] { form.widgets().closeButton->click(); },
                                          [this] { form.widgets().exitAction->trigger(); }};
    for (const auto& end : ways) {
        form.show();
        if (form.choices().autoConvert) {
            form.widgets().autoConvertBox->click();  // still ticked from the last round
        }
        form.widgets().autoConvertBox->click();
        ASSERT_TRUE(form.autoConvert()->running());
        end();
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.autoConvert()->running());
        EXPECT_FALSE(form.autoConvert()->trayIcon()->isVisible());
    }
}

// The tray's Convert now while the window is away, with nothing new: a run of nothing is not told
// on the desktop, and the status bar goes back to saying what it watches. What the watch does
// after is told as before.
TEST_F(AutoConvertTest, ConvertNowWithNothingNewTellsNothingAndGoesBackToWatching) {
    QStringList said;
    form.setNotifier(recordingNotifier(said));
    form.widgets().autoConvertBox->click();
    const QString watching = form.widgets().status->text();
    ASSERT_TRUE(watching.startsWith("Watching ")) << watching.toStdString();

    trayAction(form, "&Convert now")->trigger();
    form.waitForRun();
    QCoreApplication::processEvents();
    EXPECT_EQ(said, QStringList());
    EXPECT_EQ(form.widgets().status->text(), watching);
    ASSERT_TRUE(form.autoConvert()->running());

    writeBitmap(system() + "Shot0001.bmp", 8, 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 60'000));
    EXPECT_EQ(said, QStringList{"1 screenshot converted to " + system()});
    form.widgets().autoConvertBox->click();
}

// Paused from the tray, the watch converts nothing yet stays on: the window still goes into the
// tray, the status bar says so, and resumed it converts what came meanwhile.
TEST_F(AutoConvertTest, PausedFromTheTrayItWaitsAndResumedItCatchesUp) {
    form.show();
    form.autoConvert()->setTrayAvailable(true);
    form.widgets().autoConvertBox->click();
    QAction* pause = trayAction(form, "&Pause watching");
    ASSERT_NE(pause, nullptr);
    pause->trigger();
    EXPECT_FALSE(form.autoConvert()->running());
    EXPECT_TRUE(form.autoConvert()->on());
    EXPECT_EQ(pause->text(), "&Resume watching");
    EXPECT_EQ(form.widgets().status->text(), "Watching paused: new screenshots wait in " +
                                                 QString::fromStdString(work / "game/system"));
    writeBitmap(system() + "Shot0001.bmp", 8, 6);
    form.close();
    EXPECT_FALSE(form.isVisible()) << "into the tray, paused or not";
    EXPECT_TRUE(form.autoConvert()->trayIcon()->isVisible());
    EXPECT_TRUE(QFileInfo::exists(system() + "Shot0001.bmp"));

    QSignalSpy batches(form.autoConvert(), &AutoConvert::batchConverted);
    pause->trigger();
    EXPECT_TRUE(form.autoConvert()->running());
    EXPECT_EQ(pause->text(), "&Pause watching");
    ASSERT_TRUE(batches.wait(60'000));
    EXPECT_EQ(batches.at(0).at(0).toString(), "1 screenshot converted to " + system());
    form.quitProgram();
}

// Go while paused leaves the watch paused; resumed during the run, it starts when the run ends.
TEST_F(AutoConvertTest, APauseAndAResumeDuringGoTakeEffectAfterIt) {
    form.widgets().autoConvertBox->click();
    QAction* pause = trayAction(form, "&Pause watching");
    ASSERT_NE(pause, nullptr);
    const struct {
        bool pausedBefore;
        bool triggerDuringRun;
        bool runningAfter;
    } cases[] = {{true, false, false}, {true, true, true}, {false, true, false}};
    for (const auto& c : cases) {
        if (c.pausedBefore != form.autoConvert()->paused()) {
            pause->trigger();
        }
        form.widgets().goButton->click();
        EXPECT_FALSE(form.autoConvert()->running());
        if (c.triggerDuringRun) {
            pause->trigger();
        }
        form.waitForRun();
        EXPECT_EQ(form.autoConvert()->running(), c.runningAfter) << c.pausedBefore;
        EXPECT_TRUE(form.autoConvert()->on());
        EXPECT_TRUE(dialogs.errors.isEmpty());
    }
    form.widgets().autoConvertBox->click();
    EXPECT_FALSE(form.autoConvert()->on()) << "unticked, a paused watch is off";
}

// The tray's "Open destination folder" is File > Open destination folder: the destination as on
// disk, resting while it is not there.
TEST_F(AutoConvertTest, OpenDestinationFolderOpensTheDestination) {
    QStringList opened;
    form.notifier()->setFolderOpener([&opened](const QString& folder) { opened.append(folder); });
    QAction* open = trayAction(form, "Open &destination folder");
    ASSERT_NE(open, nullptr);
    QMenu* menu = form.autoConvert()->trayIcon()->contextMenu();

    pelliwick::Choices choices = form.choices();
    choices.mode = pelliwick::ConversionMode::ToDestination;
    choices.destination = work / "Shots/";
    form.setChoices(choices);
    emit menu->aboutToShow();
    EXPECT_FALSE(open->isEnabled()) << "not there yet";
    std::filesystem::create_directories(work / "shots");
    choices.destination = work / "shots/";
    form.setChoices(choices);
    emit menu->aboutToShow();
    EXPECT_TRUE(open->isEnabled());
    open->trigger();
    EXPECT_EQ(opened, QStringList{QString::fromStdString(work / "shots")});
}

TEST(AutoConvertMessage, CountsAndSaysWhatBecameOfThem) {
    const struct {
        std::size_t converted, moved;
        const char* text;
    } cases[] = {
        {3, 0, "3 screenshots converted to /p/"},
        {1, 0, "1 screenshot converted to /p/"},
        {0, 2, "2 screenshots moved to /p/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutoConvert::batchMessage(c.converted, c.moved, "/p/"), c.text);
    }
}

}  // namespace
