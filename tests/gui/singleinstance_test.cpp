// One window per user: the claim in a runtime folder, the request a later start sends the holder,
// and the real program started twice, with --version beside it, and killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fakedialogs.h"
#include "gui/autoconvert.h"
#include "gui/mainwindow.h"
#include "gui/singleinstance.h"
#include "support/runprogram.h"
#include "support/tempdir.h"

namespace {

using pelliwick::gui::SingleInstance;
using pelliwick::test::TempDir;

TEST(SingleInstance, TheHolderIsAskedToShowAndTheClaimIsFreeWhenItGoes) {
    const TempDir runtime;
    const QString folder = QString::fromStdString(runtime.path());
    auto first = std::make_unique<SingleInstance>(folder);
    ASSERT_TRUE(first->claim());
    QSignalSpy shows(first.get(), &SingleInstance::showRequested);

    SingleInstance second(folder);
    EXPECT_FALSE(second.claim());
    // The holder answers from its event loop, which this thread runs only between the tries.
    bool taken = false;
    std::thread asking([&] { taken = second.askToShow(60'000); });
    EXPECT_TRUE(shows.wait(60'000));
    asking.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(shows.count(), 1);

    first.reset();
    SingleInstance third(folder);
    EXPECT_TRUE(third.claim());
}

TEST(SingleInstance, NoHolderTakesNoRequest) {
    const TempDir runtime;
    EXPECT_FALSE(SingleInstance(QString::fromStdString(runtime.path())).askToShow(0));
}

// A window in the tray or minimised comes back in sight when asked for, as by the tray's Open.
TEST(SingleInstance, TheWindowAskedForComesOutOfTheTray) {
    FakeDialogs dialogs;
    pelliwick::gui::MainWindow form{dialogs, nullptr,
                                    pelliwick::gui::MainWindow::Lifecycle::WidgetsOnly};
    form.show();
    form.showMinimized();
    form.hide();
    form.bringToFront();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_FALSE(form.autoConvert()->trayIcon()->isVisible());
}

// The real program, in this test's private home and runtime folder: a second start hands over to
// the first and ends (one put away ends at once), --version still just prints, and a first one
// killed leaves the claim free.
TEST(SingleInstance, TheProgramStartedAgainHandsOverToTheOneThatRuns) {
    const TempDir folder;
    const std::string program = folder / "pelliwick";
    pelliwick::test::copyProgram(std::string(PELLIWICK_BINARY_DIR) + "/bin/pelliwick", program);
    const QString runtime = QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR"));
    ASSERT_FALSE(runtime.isEmpty());

    const pid_t first = pelliwick::test::startProgram({}, -1, -1, program);
    ASSERT_GT(first, 0);
    SingleInstance probe(runtime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.askToShow(1000); }, 60'000))
        << "the first start never listened";

    const pelliwick::test::ProgramResult again = pelliwick::test::runProgram({}, false, program);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    const pelliwick::test::ProgramResult atLogin =
        pelliwick::test::runProgram({"--minimized"}, false, program);
    EXPECT_EQ(atLogin.status, 0) << atLogin.err;
    const pelliwick::test::ProgramResult version =
        pelliwick::test::runProgram({"--version"}, false, program);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "pelliwick " PELLIWICK_VERSION "\n");
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first one still runs";

    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(probe.claim()) << "a claim left by a killed window is free";
}

}  // namespace
