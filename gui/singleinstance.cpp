#include "gui/singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace pelliwick::gui {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), parent) {}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder) {}

SingleInstance::~SingleInstance() {
    if (m_server != nullptr) {
        m_server->close();  // removes the socket before the lock goes
    }
}

bool SingleInstance::claim() {
    m_lock =
        std::make_unique<QLockFile>(m_folder + QStringLiteral("/org.pelliwick.Pelliwick.lock"));
    // A lock is stale only when the process it names is gone: a window may run for months.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        return m_lock->error() != QLockFile::LockFailedError;
    }
    // Ours now: a socket still there was left by a holder that died.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    if (!m_server->listen(socketPath())) {
        qWarning("pelliwick: cannot listen on %s (%s); a second start opens a window of its own",
                 qUtf8Printable(socketPath()), qUtf8Printable(m_server->errorString()));
    }
    return true;
}

void SingleInstance::readRequest() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (client->canReadLine()) {
                if (client->readLine() == kShowRequest) {
                    emit showRequested();
                }
                client->disconnectFromServer();
            }
        });
    }
}

bool SingleInstance::askToShow(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The holder takes its lock a moment before it listens.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    // Taken once the holder has read it and hung up.
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(static_cast<int>(deadline.remainingTime()));
}

}  // namespace pelliwick::gui
