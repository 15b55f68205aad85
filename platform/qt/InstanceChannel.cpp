#include "platform/qt/InstanceChannel.h"

#include "platform/HandOverRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace keln {

namespace {
// The answer once the running copy has taken the file; anything else is a refusal.
constexpr char kTaken[] = "ok\n";
constexpr char kRefused[] = "no\n";
// How often a door the system closed is tried again.
constexpr int kWatchMs = 1000;

QString folderHash(const DataFolder& folder) {
    // A short name: socket paths are limited, and a data folder's path may be long.
    QString path = QDir(QString::fromStdString(pathToUtf8(folder.directory()))).canonicalPath();
#ifdef Q_OS_WIN
    path = path.toCaseFolded(); // one folder, however its name is written
#endif
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

#ifdef Q_OS_UNIX
// Whether path is a folder (itself, not a link to one) of this user's that no one else
// may enter; *why says what is wrong when not.
bool isPrivateFolder(const QByteArray& path, QString* why) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        *why = QStringLiteral("无法查看文件夹“%1”：%2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("“%1”不是文件夹（可能是一个链接）").arg(QFile::decodeName(path));
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("文件夹“%1”属于另一个用户").arg(QFile::decodeName(path));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        *why = QStringLiteral("文件夹“%1”其他用户也能进入").arg(QFile::decodeName(path));
        return false;
    }
    return true;
}

// The folder for the door: the user's runtime folder, or else a folder of the user's own
// in the temporary folder, created when missing. Empty with the reason when neither is
// safe.
QByteArray doorFolder(QString* why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString ignored;
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime, &ignored)) return runtime;
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/keln-" + QByteArray::number(::geteuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("无法创建文件夹“%1”：%2").arg(QFile::decodeName(own), QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    if (!isPrivateFolder(own, why)) return {};
    return own;
}
#endif
} // namespace

InstanceChannel::InstanceChannel(const DataFolder& folder, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_watch(new QTimer(this)) {
    m_name = nameFor(folder, &m_nameError);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &InstanceChannel::listenAgain);
}

InstanceChannel::~InstanceChannel() {
    // Closing removes the socket file.
    m_server->close();
}

QString InstanceChannel::nameFor(const DataFolder& folder, QString* error) {
    const QString name = QStringLiteral("keln-") + folderHash(folder);
#ifdef Q_OS_UNIX
    QString why;
    const QByteArray place = doorFolder(&why);
    if (place.isEmpty()) {
        if (error) *error = why;
        return {};
    }
    const QByteArray path = place + '/' + name.toLatin1();
    if (static_cast<std::size_t>(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        if (error) *error = QStringLiteral("文件夹“%1”的路径太长").arg(QFile::decodeName(place));
        return {};
    }
    return QFile::decodeName(path);
#else
    Q_UNUSED(error);
    return name;
#endif
}

bool InstanceChannel::peerIsThisUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0) return false;
    return uid == ::geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

bool InstanceChannel::listen(QString* error) {
    m_wanted = true;
    if (m_name.isEmpty()) {
        if (error) *error = m_nameError;
        return false;
    }
    // Called by the holder of the folder's lock only: a name left from a copy that
    // crashed is no longer anyone's.
    QLocalServer::removeServer(m_name);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool listening = m_server->listen(m_name);
    if (listening)
        m_watch->start();
    else if (error)
        *error = QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(m_name), m_server->errorString());
    return listening;
}

bool InstanceChannel::isListening() const { return m_server->isListening(); }

void InstanceChannel::listenAgain() {
    // The server closes itself when accepting fails (no file descriptor left, say) and
    // takes its socket file with it; it opens again once the system lets it.
    if (!m_wanted || m_server->isListening()) return;
    QLocalServer::removeServer(m_name);
    m_server->listen(m_name);
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_clients >= kMaxClients || !peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clients;
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // What Qt keeps unread is bounded: a longer request is refused anyway.
        socket->setReadBufferSize(static_cast<qint64>(kHandOverHeaderSize + kHandOverMaxPath + 1));
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        idle->start(kIdleMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    const QByteArray received = socket->peek(socket->bytesAvailable());
    const HandOverRequest request =
        parseHandOverRequest(std::string_view(received.constData(), static_cast<std::size_t>(received.size())));
    if (request.status == HandOverRequest::Status::Incomplete) return;
    socket->readAll();
    // Taken or refused, the client has its answer and no more is read from it.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const bool taken = request.status == HandOverRequest::Status::Complete;
    socket->write(taken ? kTaken : kRefused);
    socket->flush();
    socket->disconnectFromServer();
    if (!taken) return;
    // From the event loop, not from inside the socket's own signal: what opens the file
    // may show a modal box.
    const QString file = QString::fromUtf8(request.path.data(), static_cast<qsizetype>(request.path.size()));
    QMetaObject::invokeMethod(this, [this, file] { Q_EMIT openRequested(file); }, Qt::QueuedConnection);
}

bool InstanceChannel::handOver(const DataFolder& folder, const QString& file, int timeoutMs) {
    const QString name = nameFor(folder);
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Only to a copy of the same user's: the path is not for anyone else.
    if (!peerIsThisUser(socket.socketDescriptor())) return false;
    const QByteArray path = file.toUtf8();
    const std::string request = encodeHandOverRequest(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
    socket.write(request.data(), static_cast<qint64>(request.size()));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine() == kTaken;
}

} // namespace keln
