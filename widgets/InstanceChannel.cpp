/*
 * Carries one line of text from a newly started process to the one already running, over a local
 * socket. The sender blocks, with timeouts, until an answer line arrives; the receiver works from
 * signals, so it answers only while its event loop runs. PassOrListen tries the sending side first
 * and takes the receiving side when nobody answers.
 */
#include "widgets/InstanceChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace corvane {

namespace {

const QByteArray kTaken = QByteArrayLiteral("taken\n");

}  // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent, int timeoutMs)
    : QObject(parent), socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A request may arrive in pieces; until its newline is there, the bytes stay
                // buffered for the next readyRead.
                if (!socket->canReadLine()) return;
                // Drops the newline PassToRunning appended, so an empty request travels as "\n"
                // and comes out empty.
                const QString request = QString::fromUtf8(socket->readLine()).chopped(1);
                // Answered first: the new start must not wait on what the window does with it.
                socket->write(kTaken);
                socket->flush();
                socket->disconnectFromServer();
                Q_EMIT Requested(request);
            });
        }
    });
}

InstanceChannel::~InstanceChannel() { server_.close(); }

QString InstanceChannel::DefaultSocketPath(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(name);
}

bool InstanceChannel::PassToRunning(const QString& request) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs_)) return false;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs_)) return false;
    QByteArray answer;
    // The timeout bounds each wait, not the whole exchange.
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs_)) {
        answer += socket.readAll();
    }
    return answer == kTaken;
}

bool InstanceChannel::Listen() {
    // Takes effect only when set before listen().
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(socketPath_)) return true;
    // A program that ended without closing leaves its socket behind.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

bool InstanceChannel::PassOrListen(const QString& request) {
    // Held until return, across both the attempt and Listen, so a simultaneous start waits here
    // and then finds the first one's socket.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.lock();
    if (PassToRunning(request)) return true;
    Listen();
    return false;
}

}  // namespace corvane
