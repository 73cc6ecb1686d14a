// DesktopNotifier: a notification on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection, with an "Open folder" action (and a click
// on the notification) that opens the folder in the file manager. Where no service answers (no
// bus, nobody owns the name, the call fails or goes unanswered for the reply timeout) it shows a
// balloon on the tray icon instead, when the caller gave one that is in sight.
// notify() never waits on the service: every call to it is asynchronous, and delivered() tells how
// each notification went. The texts are plain: a server that reads markup in the body gets &, <
// and > escaped. Only notifications this object sent open folders, and only while the server that
// showed them still owns the name. Nothing is thrown; a missing, failing or silent service means
// the fallback.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QSystemTrayIcon;

namespace pelliwick::gui {

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    enum class Delivery {
        Service,  // the notification service took it
        Balloon,  // no service answered; the tray showed it
        Dropped,  // no service answered and there was no tray to show it
    };
    Q_ENUM(Delivery)

    // Opens a folder for the user.
    using FolderOpener = std::function<void(const QString& folder)>;
    // Shows summary and body where no service answers; false when it could not show them.
    using Fallback = std::function<bool(const QString& summary, const QString& body)>;

    // On the session bus.
    explicit DesktopNotifier(QObject* parent = nullptr);
    // On the bus of `connection` (not connected: every notification falls back).
    explicit DesktopNotifier(const QDBusConnection& connection, QObject* parent = nullptr);

    // The tray icon whose balloon is the fallback; a hidden or deleted icon shows nothing.
    void setTrayIcon(QSystemTrayIcon* tray);
    // Replace the file manager (by default QDesktopServices::openUrl) and the tray balloon.
    void setFolderOpener(FolderOpener opener) { m_opener = std::move(opener); }
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    // How long a call to the service may take before the notification falls back.
    void setReplyTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Sends a notification with these plain texts; with a folder, clicking it or its action
    // "Open folder" opens the folder (where the server offers actions). Returns at once;
    // delivered() follows, always after the return.
    void notify(const QString& summary, const QString& body, const QString& folder = QString());

    // Opens the folder as "Open folder" does: the window's own "Open destination folder" opens it
    // the same way.
    void openFolder(const QString& folder) const {
        if (m_opener) {
            m_opener(folder);
        }
    }

    // Whether the service took the last notification sent (false before the first).
    bool serviceAnswers() const { return m_serviceAnswers; }

signals:
    // Once for each notify(), when the service took it or the fallback was tried.
    void delivered(pelliwick::gui::DesktopNotifier::Delivery how);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(const QString& summary, const QString& body, const QString& folder,
              const QStringList& capabilities);
    void fallBack(const QString& summary, const QString& body);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_serverChange;
    QPointer<QSystemTrayIcon> m_tray;
    FolderOpener m_opener;
    Fallback m_fallback;
    int m_timeoutMs = 5000;
    bool m_serviceAnswers = false;
    // The folder of each notification the current server shows for us, by its id. Ids are the
    // server's: a new server counts afresh, and its ids may name other programs' notifications.
    QHash<uint, QString> m_folders;
};

}  // namespace pelliwick::gui
