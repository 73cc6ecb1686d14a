// SingleInstance: one window per user. The program that claims it holds a lock file in the user's
// runtime folder ($XDG_RUNTIME_DIR) for as long as it runs, and listens on a local socket beside
// it; a later start finds the lock held, asks the holder through the socket to show its window,
// and ends. A holder that died (killed, crashed) leaves a lock naming a process that is gone, which
// the next start takes over, with the socket it left. Where the runtime folder cannot hold the
// lock at all, every start is its own window, as it would be without this.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace pelliwick::gui {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // In the user's runtime folder, as QStandardPaths finds it.
    explicit SingleInstance(QObject* parent = nullptr);
    // In `folder`.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    // Lets the claim go: the socket and the lock file are removed.
    ~SingleInstance() override;

    // Makes this program the one: true when the lock was free, had been left by a process that is
    // gone, or cannot be had at all; false when a program that runs holds it.
    bool claim();
    // Asks the program that holds the claim to show its window. False when none took the request
    // within `timeoutMs` (it is still starting, or it hangs).
    bool askToShow(int timeoutMs = 5000) const;

    QString socketPath() const {
        return m_folder + QStringLiteral("/org.pelliwick.Pelliwick.socket");
    }

signals:
    // Another start asked for the window.
    void showRequested();

private:
    void readRequest();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

}  // namespace pelliwick::gui
