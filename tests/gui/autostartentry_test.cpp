// "Start at login": the autostart entry the window writes and removes, and the tray's action that
// does it; only an entry of ours is ever changed. Also the window started put away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/exceptions.h"
#include "fakedialogs.h"
#include "gui/autoconvert.h"
#include "gui/autostartentry.h"
#include "gui/labelededit.h"
#include "gui/mainwindow.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "trayaction.h"

namespace {

using pelliwick::gui::AutostartEntry;
using pelliwick::gui::MainWindow;
using pelliwick::test::readFile;
using pelliwick::test::TempDir;
using State = AutostartEntry::State;

std::string execLine(const std::string& text) {
    const std::size_t start = text.find("\nExec=");
    return start == std::string::npos
               ? std::string()
               : text.substr(start + 6, text.find('\n', start + 1) - start - 6);
}

TEST(AutostartEntry, OursIsWrittenWithItsFolderAndRemoved) {
    const TempDir home;
    const AutostartEntry entry(home / "config/autostart", "/usr/bin/pelliwick");
    EXPECT_EQ(entry.state(), State::Absent);
    EXPECT_FALSE(entry.startsAtLogin());
    entry.enable();
    EXPECT_EQ(entry.path(), home / "config/autostart/org.pelliwick.Pelliwick.desktop");
    EXPECT_EQ(entry.state(), State::Ours);
    EXPECT_TRUE(entry.startsAtLogin());
    const std::string written = readFile(entry.path());
    EXPECT_EQ(written, entry.contents());
    EXPECT_EQ(execLine(written), "/usr/bin/pelliwick --minimized");
    entry.enable();  // again: nothing changes
    EXPECT_EQ(readFile(entry.path()), written);

    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {QString::fromStdString(entry.path())});
        ASSERT_TRUE(check.waitForFinished(60'000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // Ours, for a program that moved since: written for the one asking now.
    const AutostartEntry moved(home / "config/autostart", "/opt/pelliwick/pelliwick");
    EXPECT_EQ(moved.state(), State::Ours);
    moved.enable();
    EXPECT_EQ(execLine(readFile(entry.path())), "/opt/pelliwick/pelliwick --minimized");

    entry.disable();
    EXPECT_EQ(entry.state(), State::Absent);
    EXPECT_TRUE(std::filesystem::is_directory(home / "config/autostart"));
    entry.disable();  // none there: nothing to do
}

TEST(AutostartEntry, TheExecutableIsOneArgumentWhateverItsName) {
    const struct {
        const char* executable;
        const char* exec;
    } cases[] = {
        {"/home/ann/bin/pelliwick", "/home/ann/bin/pelliwick --minimized"},
        {"/home/ann/My Games/pelliwick", R"("/home/ann/My Games/pelliwick" --minimized)"},
        {"/home/ann/100%/pelliwick", "/home/ann/100%%/pelliwick --minimized"},
        {"/home/a$b/pelliwick", R"("/home/a\\$b/pelliwick" --minimized)"},
        {"/home/a\"b/pelliwick", R"("/home/a\\"b/pelliwick" --minimized)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(execLine(AutostartEntry("/a", c.executable).contents()), c.exec) << c.executable;
    }
}

// Whatever else stands under the name stays as it is: a copy of the menu's entry a settings tool
// put there, one that hides itself, a link (even to an entry of ours), a folder.
TEST(AutostartEntry, AnotherProgramsFileIsNeverChanged) {
    const TempDir home;
    const std::string folder = home.folder("autostart");
    const AutostartEntry entry(folder, "/usr/bin/pelliwick");
    const std::string ours = entry.contents();
    home.write("ours.desktop", ours);
    const struct {
        const char* what;
        std::function<void()> put;
        bool startsAtLogin;
    } cases[] = {
        {"the menu's entry",
         [&] {
             home.write("autostart/org.pelliwick.Pelliwick.desktop",
                        "[Desktop Entry]\nExec=pelliwick\n");
         },
         true},
        {"an entry hidden",
         [&] {
             home.write("autostart/org.pelliwick.Pelliwick.desktop",
                        "[Desktop Entry]\nExec=pelliwick\nHidden=true\n");
         },
         false},
        {"a link to ours",
         [&] { std::filesystem::create_symlink(home / "ours.desktop", entry.path()); }, true},
        {"a folder", [&] { std::filesystem::create_directory(entry.path()); }, true},
    };
    for (const auto& c : cases) {
        c.put();
        const std::string before =
            std::filesystem::is_regular_file(entry.path()) ? readFile(entry.path()) : "";
        EXPECT_EQ(entry.state(), State::Foreign) << c.what;
        EXPECT_EQ(entry.startsAtLogin(), c.startsAtLogin) << c.what;
        EXPECT_THROW(entry.enable(), pelliwick::EFCreateError) << c.what;
        entry.disable();
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(entry.path())))
            << c.what;
        if (!before.empty()) {
            EXPECT_EQ(readFile(entry.path()), before) << c.what;
        }
        EXPECT_EQ(readFile(home / "ours.desktop"), ours) << c.what;
        std::filesystem::remove(entry.path());
    }
}

// A folder that cannot be made (a file stands where ~/.config should be) is said, and nothing is
// left behind.
TEST(AutostartEntry, AFolderThatCannotBeMadeIsSaidAndLeavesNothing) {
    const TempDir home;
    home.write("config", "not a folder");
    const AutostartEntry entry(home / "config/autostart", "/usr/bin/pelliwick");
    EXPECT_EQ(entry.state(), State::Absent);
    try {
        entry.enable();
        ADD_FAILURE() << "no error";
    } catch (const pelliwick::EFCreateError& error) {
        EXPECT_EQ(error.message(), "Cannot create file " + entry.path());
    }
    EXPECT_EQ(entry.state(), State::Absent);
    EXPECT_EQ(readFile(home / "config"), "not a folder");
}

// The tray's "Start at login" writes the entry in the user's autostart folder (this test's
// private home) for the program that runs, and takes it away; an entry that is not ours leaves the
// action at rest and the file as it is.
TEST(StartAtLogin, TheTraysActionWritesAndRemovesOurEntryOnly) {
    FakeDialogs dialogs;
    MainWindow form{dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly};
    const std::string path =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/org.pelliwick.Pelliwick.desktop";
    QAction* startAtLogin = trayAction(form, "Start at &login");
    ASSERT_NE(startAtLogin, nullptr);
    ASSERT_TRUE(startAtLogin->isCheckable());
    emit form.autoConvert()->trayIcon()->contextMenu()->aboutToShow();
    EXPECT_FALSE(startAtLogin->isChecked());

    startAtLogin->trigger();
    EXPECT_TRUE(startAtLogin->isChecked());
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(execLine(readFile(path)),
              std::filesystem::read_symlink("/proc/self/exe").string() + " --minimized");
    startAtLogin->trigger();
    EXPECT_FALSE(startAtLogin->isChecked());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(dialogs.errors.isEmpty());

    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Mine\nExec=pelliwick\n";
    { std::ofstream(path) << theirs; }
    emit form.autoConvert()->trayIcon()->contextMenu()->aboutToShow();
    EXPECT_TRUE(startAtLogin->isChecked()) << "it does start at login, by the user's entry";
    EXPECT_FALSE(startAtLogin->isEnabled());
    EXPECT_EQ(readFile(path), theirs);
    std::filesystem::remove(path);
}

// --minimized: into the tray when the watch is on and there is a tray, else minimised.
TEST(StartAtLogin, StartedPutAwayTheWindowIsInTheTrayOrMinimised) {
    for (const bool watching : {true, false}) {
        FakeDialogs dialogs;
        const TempDir game;
        std::filesystem::create_directories(game / "System");
        MainWindow form{dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly};
        form.widgets().gameFolder->setText(QString::fromStdString(game.path()));
        form.autoConvert()->setTrayAvailable(true);
        if (watching) {
            form.widgets().autoConvertBox->click();
        }
        form.showPutAway();
        EXPECT_EQ(form.isVisible(), !watching) << watching;
        EXPECT_EQ(form.isMinimized(), !watching) << watching;
        EXPECT_EQ(form.autoConvert()->trayIcon()->isVisible(), watching) << watching;
        form.quitProgram();
    }
}

}  // namespace
