// The desktop notifier against a stand-in notification service on a private D-Bus bus: what
// reaches the service, what its signals open, and the tray balloon where no service answers.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "gui/desktopnotifier.h"
#include "notificationservice.h"
#include "privatebus.h"

namespace {

using pelliwick::gui::DesktopNotifier;
using pelliwick::test::NotificationService;
using pelliwick::test::PrivateBus;
using Delivery = DesktopNotifier::Delivery;

// Action keys and labels alternate, as the notification specification lays them out: two actions
// here, each followed by its label. A click on the notification itself invokes "default";
// "open-folder" is the button, and both open the folder.
const QStringList kOpenFolderActions{"default", "Open folder", "open-folder", "Open folder"};

// The product waits five seconds for the service before it falls back; on a loaded machine the
// private bus and the stand-in service may take longer than that to answer, and a test about
// what reaches the service would see a balloon. Only the test of a silent service waits less.
constexpr int kUnhurriedReplyMs = 60'000;
constexpr int kHangGuardMs = 90'000;  // past the reply timeout: a silent service still delivers

// Gives each test a bus of its own and a notifier whose two ways out are recorded: folders it
// opens go to opened, and fallback texts to balloons. No service is started here, so a test that
// never calls startService sees the fallback.
class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateBus::daemonInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
        }
        // A fatal failure here keeps the test body from running, so no test meets a null notifier.
        ASSERT_FALSE(bus.address().isEmpty()) << "the private dbus-daemon did not start";
        notifier = makeNotifier(bus.connect());
    }

    // The callbacks hold a pointer to the fixture, so what is made here must not outlive it. Every
    // notifier made this way appends to the same two lists, and the true from the fallback is what
    // gets reported as Delivery::Balloon.
    std::unique_ptr<DesktopNotifier> makeNotifier(const QDBusConnection& connection) {
        auto made = std::make_unique<DesktopNotifier>(connection);
        made->setReplyTimeout(kUnhurriedReplyMs);
        made->setFolderOpener([this](const QString& folder) { opened.append(folder); });
        made->setFallback([this](const QString& summary, const QString& body) {
            balloons.append({summary, body});
            return true;
        });
        return made;
    }
    // The new service is built before the assignment releases the old one, so a test that replaces
    // a running service resets it first to free the name.
    void startService(const QStringList& capabilities) {
        service = std::make_unique<NotificationService>(bus.connect(), capabilities);
        ASSERT_TRUE(service->registered());
    }
    // Sends one notification and waits for how it went; notify() itself must never wait.
    Delivery deliver(DesktopNotifier& target, const QString& summary, const QString& body,
                     const QString& folder = QString()) {
        // The spy is attached before notify() so that no signal can be missed. A count still at
        // zero right after the call shows that the answer comes later, through the event loop.
        QSignalSpy delivered(&target, &DesktopNotifier::delivered);
        target.notify(summary, body, folder);
        EXPECT_EQ(delivered.count(), 0) << "notify() waited for the answer";
        EXPECT_TRUE(delivered.wait(kHangGuardMs));
        EXPECT_EQ(delivered.count(), 1);
        // With no signal at all this gives Dropped instead of reading an empty list; the wait
        // above has already failed the test by then.
        return delivered.isEmpty() ? Delivery::Dropped : delivered.at(0).at(0).value<Delivery>();
    }
    Delivery deliver(const QString& summary, const QString& body,
                     const QString& folder = QString()) {
        return deliver(*notifier, summary, body, folder);
    }
    // Returns as soon as count folders are open, so it does not prove that no more follow. Callers
    // compare the whole list afterwards and send the signal they wait for last.
    void waitForOpened(qsizetype count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() >= count; }, kHangGuardMs))
            << opened.join(", ").toStdString();
    }

    // Declared first and so destroyed last, after the service and the notifier that hold
    // connections to it.
    PrivateBus bus;
    std::unique_ptr<NotificationService> service;
    std::unique_ptr<DesktopNotifier> notifier;
    QStringList opened;
    QList<QStringList> balloons;
};

TEST_F(DesktopNotifierTest, TheServiceGetsTheTextsTheIconTheHintsAndTheAction) {
    startService({"body", "actions"});
    EXPECT_EQ(deliver("Pelliwick", "3 screenshots converted to /home/ann/Pictures/",
                      "/home/ann/Pictures/"),
              Delivery::Service);
    EXPECT_TRUE(notifier->serviceAnswers());
    EXPECT_TRUE(balloons.isEmpty());

    ASSERT_EQ(service->calls.size(), 1);
    const NotificationService::Call& call = service->calls.at(0);
    EXPECT_EQ(call.appName, "Pelliwick");
    // Zero asks for a new notification instead of replacing one still on screen.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, "org.pelliwick.Pelliwick");
    EXPECT_EQ(call.summary, "Pelliwick");
    EXPECT_EQ(call.body, "3 screenshots converted to /home/ann/Pictures/");
    EXPECT_EQ(call.actions, kOpenFolderActions);
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "org.pelliwick.Pelliwick");
    EXPECT_EQ(call.timeout, -1) << "the server's own timeout";
}

TEST_F(DesktopNotifierTest, WhatTheServerOffersDecidesTheActionsAndTheEscaping) {
    startService({});
    // The text already holds an entity on purpose: for a markup server "&lt;old&gt;" must become
    // "&amp;lt;old&amp;gt;", so the user reads the same characters as on a plain server.
    const QString body = "Shot<1> & R&D &lt;old&gt; to /home/ann/<Pics>/";
    const QString escaped =
        "Shot&lt;1&gt; &amp; R&amp;D &amp;lt;old&amp;gt; to /home/ann/&lt;Pics&gt;/";
    struct Case {
        QStringList capabilities;
        QString folder;
        QStringList actions;
        QString body;
    } cases[] = {
        {{"body"}, "/home/ann/<Pics>/", {}, body},
        {{"body", "actions"}, "/home/ann/<Pics>/", kOpenFolderActions, body},
        {{"body", "actions"}, "", {}, body},
        {{"body", "body-markup"}, "/home/ann/<Pics>/", {}, escaped},
        {{"body", "body-markup", "actions"}, "/home/ann/<Pics>/", kOpenFolderActions, escaped},
    };
    // One service and one notifier run through all cases, and only the offered capabilities change
    // between them. A notifier that kept the list from an earlier case would send the wrong
    // actions or escaping in a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(",").toStdString() + " folder " + c.folder.toStdString());
        service->capabilities = c.capabilities;
        service->calls.clear();
        EXPECT_EQ(deliver("a <b> & c", body, c.folder), Delivery::Service);
        ASSERT_EQ(service->calls.size(), 1);
        EXPECT_EQ(service->calls.at(0).actions, c.actions);
        EXPECT_EQ(service->calls.at(0).body, c.body);
        EXPECT_EQ(service->calls.at(0).summary, "a <b> & c") << "a summary is never markup";
    }
}

TEST_F(DesktopNotifierTest, AnActionOrAClickOpensTheFolderOfItsOwnNotificationOnly) {
    startService({"actions"});
    ASSERT_EQ(deliver("Pelliwick", "one", "/home/ann/a/"), Delivery::Service);  // id 1
    ASSERT_EQ(deliver("Pelliwick", "two", "/home/ann/b/"), Delivery::Service);  // id 2
    ASSERT_EQ(deliver("Pelliwick", "three"), Delivery::Service);                // id 3, no folder

    // Of the eight signals below three open a folder: id 1 opens a, id 2 opens b, and the last
    // opens b again, since an invoked action does not forget its notification; only closing does.
    service->invokeAction(1, "open-folder");
    service->invokeAction(2, "default");
    service->invokeAction(3, "default");
    service->invokeAction(99, "open-folder");  // another program's notification
    service->invokeAction(1, "something-else");
    service->close(1);
    service->invokeAction(1, "open-folder");  // closed: forgotten
    service->invokeAction(2, "open-folder");  // the last signal: all before it were handled
    waitForOpened(3);
    EXPECT_EQ(opened, QStringList({"/home/ann/a/", "/home/ann/b/", "/home/ann/b/"}));
}

TEST_F(DesktopNotifierTest, ANewServerOnTheNameDoesNotOpenOurFoldersForItsIds) {
    startService({"actions"});
    ASSERT_EQ(deliver("Pelliwick", "one", "/home/ann/a/"), Delivery::Service);  // id 1
    ASSERT_EQ(deliver("Pelliwick", "two", "/home/ann/b/"), Delivery::Service);  // id 2
    // The notification daemon restarts: the new one counts from 1 again, for every program.
    service.reset();
    startService({"actions"});
    ASSERT_EQ(deliver("Pelliwick", "three", "/home/ann/c/"), Delivery::Service);  // id 1 again

    // Sent before the signal for id 1, so once c is open this one has been handled too. Had the
    // old server's ids been kept, b would stand first in the list.
    service->invokeAction(2, "default");  // another program's notification on the new server
    service->invokeAction(1, "default");
    waitForOpened(1);
    EXPECT_EQ(opened, QStringList({"/home/ann/c/"}));
}

TEST_F(DesktopNotifierTest, WhereNoServiceAnswersTheFallbackShowsThePlainTexts) {
    const QString summary = "Pelliwick";
    const QString body = "2 screenshots moved to /home/ann/R&D <new>/";

    {
        SCOPED_TRACE("nobody owns the name");
        EXPECT_EQ(deliver(summary, body, "/home/ann/"), Delivery::Balloon);
    }
    {
        SCOPED_TRACE("a service that never answers");
        startService({"actions"});
        service->hang();
        notifier->setReplyTimeout(200);
        bool loopTurned = false;
        QSignalSpy delivered(notifier.get(), &DesktopNotifier::delivered);
        notifier->notify(summary, body, "/home/ann/");
        // The queued call runs only when the event loop turns, and it records true only if
        // delivery is still outstanding then. A notifier that blocked until the timeout would have
        // delivered first and left loopTurned false.
        QMetaObject::invokeMethod(
            notifier.get(), [&] { loopTurned = delivered.isEmpty(); }, Qt::QueuedConnection);
        ASSERT_TRUE(delivered.wait(kHangGuardMs));
        EXPECT_TRUE(loopTurned) << "the event loop stood still while the service was silent";
        EXPECT_EQ(delivered.at(0).at(0).value<Delivery>(), Delivery::Balloon);
        EXPECT_TRUE(service->calls.isEmpty());
    }
    {
        SCOPED_TRACE("no bus at all");
        const QString name = "pelliwick-test-no-bus";
        const pelliwick::test::TempDir nowhere;
        Delivery how = Delivery::Dropped;
        {
            // The socket path lies in a fresh, empty folder, so the connection cannot succeed. The
            // inner scope destroys the notifier before its named connection is dropped.
            const auto offline = makeNotifier(QDBusConnection::connectToBus(
                QString::fromStdString("unix:path=" + (nowhere / "no-bus")), name));
            how = deliver(*offline, summary, body, "/home/ann/");
        }
        QDBusConnection::disconnectFromBus(name);
        EXPECT_EQ(how, Delivery::Balloon);
    }
    EXPECT_FALSE(notifier->serviceAnswers());
    // One balloon from each block above; the offline notifier records into the same list.
    ASSERT_EQ(balloons.size(), 3);
    for (const QStringList& balloon : balloons) {
        EXPECT_EQ(balloon, QStringList({summary, body})) << "a balloon shows no markup";
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DesktopNotifierTest, TheFallbackIsTheBalloonOfATrayIconInSight) {
    // Made without makeNotifier, because setFallback would replace the very balloon under test. No
    // service is started, so every delivery here reaches the fallback.
    DesktopNotifier plain(bus.connect());  // the balloon of its own, not the test's
    plain.setReplyTimeout(kUnhurriedReplyMs);
    EXPECT_EQ(deliver(plain, "Pelliwick", "no tray"), Delivery::Dropped);

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    auto tray = std::make_unique<QSystemTrayIcon>(QIcon(pixmap));
    plain.setTrayIcon(tray.get());
    EXPECT_EQ(deliver(plain, "Pelliwick", "hidden tray"), Delivery::Dropped);
    tray->show();
    EXPECT_EQ(deliver(plain, "Pelliwick", "tray in sight"), Delivery::Balloon);
    // The notifier is not told that the icon is gone: it has to notice the destruction itself and
    // must not use the old pointer.
    tray.reset();
    EXPECT_EQ(deliver(plain, "Pelliwick", "tray gone"), Delivery::Dropped);
}

}  // namespace
