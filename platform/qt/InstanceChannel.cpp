#include "platform/qt/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace keln {

namespace {
// One line each way: the file's path, then the answer once it has been taken.
constexpr char kTaken[] = "ok\n";
} // namespace

InstanceChannel::InstanceChannel(const DataFolder& folder, QObject* parent)
    : QObject(parent), m_name(nameFor(folder)), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

QString InstanceChannel::nameFor(const DataFolder& folder) {
    // A short name: socket paths are limited, and a data folder's path may be long.
    QString path = QDir(QString::fromStdString(pathToUtf8(folder.directory()))).canonicalPath();
#ifdef Q_OS_WIN
    path = path.toCaseFolded(); // one folder, however its name is written
#endif
    const QByteArray hash =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("keln-") + QString::fromLatin1(hash);
}

bool InstanceChannel::listen(QString* error) {
    // Called by the holder of the folder's lock only: a name left from a copy that
    // crashed is no longer anyone's.
    QLocalServer::removeServer(m_name);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_name)) return true;
    if (error) *error = m_server->errorString();
    return false;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QString file = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT openRequested(file);
        });
    }
}

bool InstanceChannel::handOver(const DataFolder& folder, const QString& file, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(nameFor(folder));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(file.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine() == kTaken;
}

} // namespace keln
