#include "app/SettingsFile.h"
#include "platform/qt/InstanceChannel.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace keln {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A recording with the transformer flags 0, 1, 1, which opening takes into Keln.dat.
void writeRecording011(const std::filesystem::path& recording) {
    RecordingHeader h;
    h.duration = 2;
    h.motor = test::exampleMotor();
    h.ctRed = 0, h.ctBlue = 1, h.ctYellow = 1;
    ASSERT_TRUE(test::writeRecordingFile(
        recording, h, 2, [](std::uint64_t) { return test::balancedSample(10, 5); }, RecordingTrailer{}));
}

void startOffscreen(QProcess& keln, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    keln.setProcessEnvironment(env);
    keln.start(QStringLiteral(KELN_PATH), arguments);
}

// Whether the running program took the flags 0, 1, 1 into Keln.dat (it opened the
// recording) within half a minute.
bool waitForFlags011(const QProcess& keln, const std::filesystem::path& data) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && keln.state() == QProcess::Running) {
        const Settings written = parseSettingsText(readAll(data / "Keln.dat")).values;
        if (written.ctRed == 0 && written.ctBlue == 1 && written.ctYellow == 1) return true;
        QThread::msleep(50);
    }
    return false;
}

// Whether the program's door for later starts opened within half a minute.
bool waitForDoor(const QProcess& keln, const std::filesystem::path& data) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && keln.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(InstanceChannel::nameFor(DataFolder(data)));
        if (probe.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    return false;
}

// A second start on the recording (flags 0, 1, 1) hands it to the running copy, which
// opens it, and ends quietly.
void handOverBySecondStart(const QProcess& first, const std::filesystem::path& data,
                           const std::filesystem::path& recording) {
    QProcess second;
    startOffscreen(second, {QStringLiteral("--data-dir"), QString::fromStdString(data.string()),
                            QString::fromStdString(recording.string())});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Quietly: not the refusal of a second copy.
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("正由另一个运行中的KELN程序使用"))) << said.toStdString();
    EXPECT_TRUE(waitForFlags011(first, data));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The program itself, started as a file manager starts it for a recording: the recording
// is opened as 文件 > 打开 opens it, which takes its transformer flags into Keln.dat.
TEST(OpenOnStartTest, RecordingNamedOnTheCommandLineIsOpened) {
    test::TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(dir.path() / "saved");
    const auto recording = dir.path() / "saved" / "A.KLN";
    writeRecording011(recording);

    QProcess keln;
    startOffscreen(keln, {QStringLiteral("--data-dir"), QString::fromStdString(data.string()),
                          QString::fromStdString(recording.string())});
    ASSERT_TRUE(keln.waitForStarted());
    const bool opened = waitForFlags011(keln, data);
    keln.kill();
    keln.waitForFinished();
    EXPECT_TRUE(opened);
}

// A second start on the same data folder (a double-click on a recording while the
// program runs) hands the recording to the running copy, which opens it, and ends
// quietly.
TEST(OpenOnStartTest, SecondStartHandsItsRecordingToTheRunningCopy) {
    test::TempDir dir;
    const auto data = dir.path() / "data";
    const auto recording = dir.path() / "B.KLN";
    writeRecording011(recording);

    QProcess first;
    startOffscreen(first, {QStringLiteral("--data-dir"), QString::fromStdString(data.string())});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForDoor(first, data));
    handOverBySecondStart(first, data, recording);
    first.kill();
    first.waitForFinished();
}

#ifndef _WIN32
// A logout (SIGTERM) or Ctrl+C in a terminal (SIGINT) ends the program as its menu does:
// the socket file of its door goes with it.
TEST(OpenOnStartTest, EndingBySignalRemovesTheDoor) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        test::TempDir dir;
        const auto data = dir.path() / "data";
        QProcess keln;
        startOffscreen(keln, {QStringLiteral("--data-dir"), QString::fromStdString(data.string())});
        ASSERT_TRUE(keln.waitForStarted());
        ASSERT_TRUE(waitForDoor(keln, data));
        const QString door = InstanceChannel::nameFor(DataFolder(data));
        ASSERT_TRUE(QFileInfo::exists(door));
        ::kill(static_cast<pid_t>(keln.processId()), signalNumber);
        ASSERT_TRUE(keln.waitForFinished(30000));
        EXPECT_EQ(keln.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFileInfo::exists(door));
    }
}
#endif

#ifdef __linux__
// Out of file descriptors, accepting a client fails and the system closes the door (its
// socket file goes too); it opens again once there are descriptors, and a later start
// hands its recording over as before, without restarting the program.
TEST(OpenOnStartTest, DoorOpensAgainAfterTheSystemClosedIt) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the program's door stays open with no descriptor to spare
    // (seen, not yet understood): the fault is not provoked there, so nothing is shown.
    GTEST_SKIP() << "the door does not close for lack of descriptors under AddressSanitizer";
#endif
    test::TempDir dir;
    const auto data = dir.path() / "data";
    const auto recording = dir.path() / "B.KLN";
    writeRecording011(recording);
    QProcess first;
    startOffscreen(first, {QStringLiteral("--data-dir"), QString::fromStdString(data.string())});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(waitForDoor(first, data));
    const QString door = InstanceChannel::nameFor(DataFolder(data));
    const auto pid = static_cast<pid_t>(first.processId());
    // The door opens before the program has read its settings; without descriptors that
    // read would fail and say so in a box. The fault is provoked once the settings file
    // is written.
    QElapsedTimer started;
    started.start();
    while (!std::filesystem::exists(data / "Keln.dat") && started.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_TRUE(std::filesystem::exists(data / "Keln.dat"));
    QThread::msleep(500);

    // No descriptor to spare: the lowest free number becomes the limit, so the next one
    // the program takes (accepting a client) fails. The program may still free some of
    // its own (a file read at the start closed): the limit follows the lowest free number
    // while clients keep coming, until the door closes.
    const auto tighten = [pid] {
        std::set<long> taken;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            taken.insert(std::stol(entry.path().filename().string()));
        long lowestFree = 0;
        while (taken.count(lowestFree))
            ++lowestFree;
        rlimit tight{};
        ::prlimit(pid, RLIMIT_NOFILE, nullptr, &tight);
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        return ::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr) == 0;
    };
    rlimit before{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
    ASSERT_TRUE(tighten());
    std::vector<int> clients;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    door.toStdString().copy(address.sun_path, sizeof address.sun_path - 1);
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo::exists(door) && timer.elapsed() < 30000) {
        if (clients.size() < 200) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                clients.push_back(client);
            else
                ::close(client);
        }
        QThread::msleep(20);
        tighten();
    }
    const bool closed = !QFileInfo::exists(door);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0);
    for (const int client : clients)
        ::close(client);
    ASSERT_TRUE(closed) << "the door stayed open: the fault was not provoked";

    ASSERT_TRUE(waitForDoor(first, data));
    handOverBySecondStart(first, data, recording);
    first.kill();
    first.waitForFinished();
}
#endif

} // namespace
} // namespace keln
