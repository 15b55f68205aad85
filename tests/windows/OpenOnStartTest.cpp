#include "app/SettingsFile.h"
#include "platform/qt/InstanceChannel.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
    // Ready once its door is open.
    QElapsedTimer timer;
    timer.start();
    bool listening = false;
    while (!listening && timer.elapsed() < 30000 && first.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(InstanceChannel::nameFor(DataFolder(data)));
        listening = probe.waitForConnected(200);
        if (!listening) QThread::msleep(50);
    }
    ASSERT_TRUE(listening);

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
    first.kill();
    first.waitForFinished();
}

} // namespace
} // namespace keln
