// A stand-in for the desktop's notification service: it owns org.freedesktop.Notifications on a
// connection of its own, records each Notify call, answers GetCapabilities with the capabilities
// it is given (or never answers, like a server that hangs) and sends the service's signals when
// the test says so. Ids count from 1, as a freshly started server's do.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace pelliwick::test {

class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    NotificationService(QDBusConnection connection, QStringList offered)
        : capabilities(std::move(offered)), m_connection(std::move(connection)) {
        m_registered = m_connection.registerObject(path(), this, QDBusConnection::ExportAllSlots) &&
                       m_connection.registerService(service());
    }
    ~NotificationService() override {
        m_connection.unregisterService(service());
        m_connection.unregisterObject(path());
    }

    bool registered() const { return m_registered; }
    // GetCapabilities goes unanswered from now on.
    void hang() { m_hangs = true; }

    void invokeAction(uint id, const QString& action) {
        emitSignal(QStringLiteral("ActionInvoked"), {id, action});
    }
    // Reason 2: the user dismissed it.
    void close(uint id) { emitSignal(QStringLiteral("NotificationClosed"), {id, uint{2}}); }

    // What GetCapabilities answers; may change between calls.
    QStringList capabilities;
    QList<Call> calls;

public slots:
    QStringList GetCapabilities() {
        if (m_hangs) {
            setDelayedReply(true);
        }
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
        return ++m_lastId;
    }
    void CloseNotification(uint id) { close(id); }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Pelliwick tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

private:
    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path(), service(), name);
        message.setArguments(arguments);
        m_connection.send(message);
    }

    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_hangs = false;
    uint m_lastId = 0;
};

}  // namespace pelliwick::test
