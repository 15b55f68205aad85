// The hand-over door over real local sockets: where it lies, what it takes, who may
// use it and how it copes with clients that misbehave.
#include "platform/qt/InstanceChannel.h"

#include "platform/HandOverRequest.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace keln {
namespace {

namespace fs = std::filesystem;

// An environment variable set (or unset, with no value) for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// Whatever the door emits, in order.
struct Received {
    explicit Received(InstanceChannel& channel) {
        QObject::connect(&channel, &InstanceChannel::openRequested, &channel,
                         [this](const QString& file) { files << file; });
    }
    QStringList files;
};

// Runs work on a thread of its own while the window's thread keeps serving the door.
template <typename F> auto whileServing(F work) {
    auto result = std::async(std::launch::async, work);
    EXPECT_TRUE(
        test::waitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return result.get();
}

#ifndef _WIN32
QByteArray bytesOf(const fs::path& path) {
    return QByteArray::fromStdString(path.string());
}

// The socket's folder: the runtime folder when only the user may enter it, else a folder
// of the user's own in the temporary folder; anything else is refused with the reason.
TEST(InstanceChannelTest, DoorLiesInAFolderOnlyTheUserReaches) {
    test::TempDir dir;
    const DataFolder folder(dir / "data");
    const std::string own = "keln-" + std::to_string(::geteuid());
    struct Case {
        const char* name;
        std::function<void(const fs::path& runtime, const fs::path& tmp)> prepare;
        bool runtimeSet;
        const char* expectedFolder; // "runtime", "tmp", or nullptr for refused
        const char* reason;
    };
    const Case cases[] = {
        {"private runtime folder", [](const fs::path& r, const fs::path&) { ::chmod(r.c_str(), 0700); }, true,
         "runtime", ""},
        {"runtime folder others may enter",
         [](const fs::path& r, const fs::path&) { ::chmod(r.c_str(), 0755); }, true, "tmp", ""},
        {"no runtime folder", [](const fs::path&, const fs::path&) {}, false, "tmp", ""},
        {"own folder is a link to a private folder",
         [&](const fs::path& r, const fs::path& t) {
             ::chmod(r.c_str(), 0700);
             fs::create_directory_symlink(r, t / own);
         },
         false, nullptr, "链接"},
        {"own folder others may enter",
         [&](const fs::path&, const fs::path& t) {
             fs::create_directory(t / own);
             ::chmod((t / own).c_str(), 0755);
         },
         false, nullptr, "其他用户也能进入"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path runtime = dir / ("runtime" + std::to_string(n)),
                       tmp = dir / ("tmp" + std::to_string(n++));
        fs::create_directories(runtime);
        fs::create_directories(tmp);
        c.prepare(runtime, tmp);
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtimeSet ? std::optional(bytesOf(runtime)) : std::nullopt);
        ScopedEnv tmpdir("TMPDIR", bytesOf(tmp));
        QString error;
        const QString name = InstanceChannel::nameFor(folder, &error);
        if (!c.expectedFolder) {
            EXPECT_TRUE(name.isEmpty()) << name.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
            InstanceChannel channel(folder);
            QString said;
            EXPECT_FALSE(channel.listen(&said));
            EXPECT_EQ(said, error);
            continue;
        }
        const fs::path expected = std::string(c.expectedFolder) == "runtime" ? runtime : tmp / own;
        EXPECT_EQ(fs::path(name.toStdString()).parent_path(), expected);
        struct stat st {};
        ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        InstanceChannel channel(folder);
        EXPECT_TRUE(channel.listen());
        EXPECT_TRUE(fs::exists(name.toStdString()));
    }
}
#endif

// The path is handed over byte for byte, spaces, newlines and all; a relative one is
// refused, so that it cannot name a file of the running copy's working folder.
TEST(InstanceChannelTest, PathArrivesExactlyAndARelativeOneIsRefused) {
    test::TempDir dir;
    const DataFolder folder(dir / "data");
    InstanceChannel channel(folder);
    ASSERT_TRUE(channel.listen());
    Received received(channel);
    const QString root = QString::fromStdString((dir / "tr").generic_string());
    const QStringList exact{root + QStringLiteral("/a.KLN "), root + QStringLiteral("/二\n.KLN"),
                            root + QStringLiteral("/ \t.KLN")};
    for (const QString& file : exact) {
        SCOPED_TRACE(file.toStdString());
        received.files.clear();
        EXPECT_TRUE(whileServing([&] { return InstanceChannel::handOver(folder, file); }));
        EXPECT_TRUE(test::waitFor([&] { return !received.files.isEmpty(); }, 5000));
        EXPECT_EQ(received.files, QStringList{file});
    }
    received.files.clear();
    EXPECT_FALSE(whileServing([&] { return InstanceChannel::handOver(folder, QStringLiteral("tr/a.KLN")); }));
    QApplication::processEvents();
    EXPECT_TRUE(received.files.isEmpty());
}

// A client may not hold the door: one sending more than a request may be is refused
// unread, one that sends nothing is dropped after a few seconds, and more at once than
// the door serves are turned away; a proper hand-over goes through afterwards.
TEST(InstanceChannelTest, OversizedIdleAndSurplusClientsAreDropped) {
    test::TempDir dir;
    const DataFolder folder(dir / "data");
    InstanceChannel channel(folder);
    ASSERT_TRUE(channel.listen());
    const QString name = InstanceChannel::nameFor(folder);

    const QByteArray answer = whileServing([&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000)) return QByteArray("not connected");
        const QByteArray header("\x00\x10\x00\x00", 4); // a megabyte announced
        socket.write(header + QByteArray(256 * 1024, 'a'));
        socket.waitForBytesWritten(5000);
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(30000)) {
        }
        return socket.readAll();
    });
    EXPECT_EQ(answer, QByteArray("no\n"));

    const int dropped = whileServing([&] {
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < InstanceChannel::kMaxClients * 2; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(name);
            if (!clients.back()->waitForConnected(5000)) return -1;
        }
        int count = 0;
        for (auto& c : clients)
            if (c->state() == QLocalSocket::UnconnectedState || c->waitForDisconnected(30000)) ++count;
        return count;
    });
    EXPECT_EQ(dropped, InstanceChannel::kMaxClients * 2);

    Received received(channel);
    const QString file = QString::fromStdString((dir / "A.KLN").generic_string());
    EXPECT_TRUE(whileServing([&] { return InstanceChannel::handOver(folder, file); }));
    EXPECT_TRUE(test::waitFor([&] { return received.files == QStringList{file}; }, 5000));
}

#ifdef __linux__
// A process of another user (nobody), forked off this test, which runs as root.
class OtherUser {
public:
    // body runs in the child under the other user, with async-signal-safe calls only;
    // its result is the child's exit status.
    explicit OtherUser(const std::function<int()>& body) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) return;
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(99);
            ::_exit(body());
        }
    }
    ~OtherUser() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    // The exit status once it ended, serving the window's events meanwhile.
    std::optional<int> wait() {
        int status = 0;
        test::waitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 30000);
        if (WIFEXITED(status)) m_status = WEXITSTATUS(status);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Another local user can neither take the door's place before the program starts (the
// program then says it has no door, and a later start hands nothing to the impostor)
// nor reach the door of a running copy; a peer of another user is told apart.
TEST(InstanceChannelTest, AnotherUserCanNeitherTakeTheDoorNorReachIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user (nobody)";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    ::chmod(tmp.c_str(), 01777); // like /tmp
    ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", bytesOf(tmp));
    const DataFolder folder(dir / "data");
    const fs::path door = InstanceChannel::nameFor(folder).toStdString();
    ASSERT_FALSE(door.empty());
    fs::remove(door.parent_path()); // as if the program had never run

    {
        // The impostor: the door's folder and the door, made first, passing on whatever
        // it is sent.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const std::string folderPath = door.parent_path().string();
        const sockaddr_un address = addressOf(door.string());
        OtherUser impostor([&] {
            ::close(pipeEnds[0]);
            if (::mkdir(folderPath.c_str(), 0777) != 0 || ::chmod(folderPath.c_str(), 0777) != 0) return 1;
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(address.sun_path, 0777) != 0 || ::listen(server, 16) != 0)
                return 2;
            if (::write(pipeEnds[1], "R", 1) != 1) return 3;
            for (;;) {
                const int client = ::accept(server, nullptr, nullptr);
                char bytes[4096];
                const ssize_t n = client >= 0 ? ::read(client, bytes, sizeof bytes) : -1;
                if (::write(pipeEnds[1], "C", 1) != 1 || (n > 0 && ::write(pipeEnds[1], bytes, n) != n))
                    return 4;
                if (client >= 0) ::close(client);
            }
        });
        ::close(pipeEnds[1]);
        ASSERT_TRUE(impostor.started());
        char ready = 0;
        ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);
        ASSERT_EQ(ready, 'R');

        InstanceChannel channel(folder);
        QString error;
        EXPECT_FALSE(channel.listen(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("属于另一个用户"))) << error.toStdString();
        EXPECT_FALSE(InstanceChannel::handOver(folder, QStringLiteral("/home/user/secret.KLN"), 2000));
        ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        char passed[64];
        EXPECT_LE(::read(pipeEnds[0], passed, sizeof passed), 0) << "the impostor was sent something";
        ::close(pipeEnds[0]);
    }
    fs::remove_all(door.parent_path());

    {
        // A door open to everyone, to see the peer check on its own.
        const fs::path open = dir / "open";
        fs::create_directories(open);
        ::chmod(open.c_str(), 0777);
        QLocalServer server;
        ASSERT_TRUE(server.listen(QString::fromStdString((open / "s").string())));
        ::chmod((open / "s").c_str(), 0777);
        const sockaddr_un address = addressOf((open / "s").string());
        OtherUser visitor([&] {
            const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
            ::pause();
            return 0;
        });
        ASSERT_TRUE(test::waitFor([&] { return server.hasPendingConnections(); }, 10000));
        QLocalSocket* theirs = server.nextPendingConnection();
        EXPECT_FALSE(InstanceChannel::peerIsThisUser(theirs->socketDescriptor()));
        QLocalSocket mine;
        mine.connectToServer(server.fullServerName());
        ASSERT_TRUE(test::waitFor([&] { return server.hasPendingConnections(); }, 10000));
        EXPECT_TRUE(InstanceChannel::peerIsThisUser(server.nextPendingConnection()->socketDescriptor()));
    }

    {
        // The real door of a running copy, out of the other user's reach.
        InstanceChannel channel(folder);
        ASSERT_TRUE(channel.listen());
        Received received(channel);
        const std::string request = encodeHandOverRequest("/tmp/planted.KLN");
        const sockaddr_un address = addressOf(door.string());
        OtherUser visitor([&] {
            const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 0;
            return ::write(client, request.data(), request.size()) == static_cast<ssize_t>(request.size())
                       ? 1
                       : 2;
        });
        EXPECT_EQ(visitor.wait(), 0) << "the other user reached the door";
        QApplication::processEvents();
        EXPECT_TRUE(received.files.isEmpty());
    }
}
#endif

} // namespace
} // namespace keln
