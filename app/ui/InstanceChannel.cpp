/*
 * Hands a folder from a new start of the program to one already running, over a local socket. Each
 * side sends one line: PassToRunning writes the folder in UTF-8, and the listening side answers
 * with kTaken and emits Requested. PassToRunning blocks, while the listening side works from
 * signals and needs a running event loop.
 */
#include "app/ui/InstanceChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace corvane {

namespace {

constexpr int kRequestTimeout = 5000;  // milliseconds; a program that does not answer is passed by
const QByteArray kTaken = QByteArrayLiteral("taken\n");

}  // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces; they stay buffered until a later readyRead brings
                // the newline.
                if (!socket->canReadLine()) return;
                const QString folder = QString::fromUtf8(socket->readLine()).chopped(1);
                // Answered first: the new start must not wait on what the window does with it.
                socket->write(kTaken);
                socket->flush();
                socket->disconnectFromServer();
                Q_EMIT Requested(folder);
            });
        }
    });
}

InstanceChannel::~InstanceChannel() { server_.close(); }

QString InstanceChannel::DefaultSocketPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("corvane-main"));
}

bool InstanceChannel::PassToRunning(const QString& folder) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kRequestTimeout)) return false;
    socket.write(folder.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(kRequestTimeout)) return false;
    QByteArray answer;
    // The timeout applies to each wait, not the whole answer. "tak" then "en\n" still matches; a
    // timeout or early disconnect leaves a partial answer, hence false.
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kRequestTimeout)) {
        answer += socket.readAll();
    }
    return answer == kTaken;
}

bool InstanceChannel::Listen() {
    // Must precede listen(), which applies the access option when creating the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(socketPath_)) return true;
    // A program that ended without closing leaves its socket behind.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

}  // namespace corvane
