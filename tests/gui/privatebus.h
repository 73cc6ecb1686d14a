// A D-Bus bus of the test's own: a dbus-daemon listening in a temporary folder, with no services
// to start on demand, so nothing of the developer's session or of the machine answers on it. The
// connections made through it are closed before the daemon goes. The daemon dies with the test
// process, also when a test fails or crashes, and holds none of the descriptors the test
// inherited: a leftover daemon would otherwise hold a pipe that ctest, or whoever started it,
// reads to its end.
#pragma once

#include <unistd.h>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <atomic>
#include <string>

#include "support/childprocess.h"
#include "support/tempdir.h"

namespace pelliwick::test {

class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        const std::string config = m_dir.write("bus.conf", configText(m_dir.path()));
        m_daemon.setChildProcessModifier([parent = getpid()] {
            endWithParent(parent);
            keepOnlyStandardDescriptors();
        });
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config),
                                QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--print-address")});
        while (m_daemon.state() != QProcess::NotRunning && !m_daemon.canReadLine() &&
               m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : m_connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(10000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static bool daemonInstalled() {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }
    // The bus's address; empty when the daemon did not start.
    const QString& address() const { return m_address; }

    // A new connection of its own to the bus (one per client, as separate programs have).
    QDBusConnection connect() {
        static std::atomic<int> count{0};
        const QString name = QStringLiteral("pelliwick-test-bus-%1").arg(++count);
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // A session bus with the policy of the standard one (every client may call, answer and own
    // anything) that starts nothing on demand.
    static std::string configText(const std::string& folder) {
        return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
               folder + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    }

    TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}  // namespace pelliwick::test
