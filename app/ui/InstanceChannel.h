#pragma once

// How a second start of the program reaches the running one: the running program listens on a
// socket in the user's runtime directory; a new start hands it the folder it was given (or
// nothing) and ends once the running one has taken it.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace corvane {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // socketPath: where the running program listens (DefaultSocketPath for the user's own).
    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The user's runtime directory (only the user may enter it), else the temporary directory.
    static QString DefaultSocketPath();

    // Hands folder (empty: none) to the running program. True when it took it.
    bool PassToRunning(const QString& folder);
    // Becomes the running program; requests arrive through Requested. False when it cannot.
    bool Listen();

Q_SIGNALS:
    // A later start asked for folder (empty: only to be shown).
    void Requested(const QString& folder);

private:
    QString socketPath_;
    QLocalServer server_;
};

}  // namespace corvane
