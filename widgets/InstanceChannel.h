#pragma once

// How a second start of a program reaches the running one (the main program, the help viewer):
// the running one listens on a socket in the user's runtime directory; a new start hands it its
// request (a folder, a help file; or nothing) and ends once the running one has taken it.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace corvane {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // socketPath: where the running program listens (DefaultSocketPath for the user's own);
    // timeoutMs: how long a new start waits for an answer before it passes a running one by.
    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr, int timeoutMs = 5000);
    ~InstanceChannel() override;

    // The socket named name in the user's runtime directory (only the user may enter it), else
    // in the temporary directory.
    static QString DefaultSocketPath(const QString& name);

    // Hands request (empty: none) to the running program. True when it took it; then this
    // process has nothing more to do.
    bool PassToRunning(const QString& request);
    // Becomes the running program; requests arrive through Requested. False when it cannot.
    bool Listen();
    // PassToRunning, else Listen, with no other start deciding the same at the same moment.
    // True when the request went to a running program.
    bool PassOrListen(const QString& request);

Q_SIGNALS:
    // A later start asked for request (empty: only to be shown).
    void Requested(const QString& request);

private:
    QString socketPath_;
    int timeoutMs_;
    QLocalServer server_;
};

}  // namespace corvane
