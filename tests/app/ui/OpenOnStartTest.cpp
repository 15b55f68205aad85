/*
 * Starts the built program as a separate process, the way a file manager would, with a private
 * data directory and one recording path on its command line. It then watches the settings file the
 * program writes until that file holds the recording's flags. The test writes a two-second
 * recording whose header flags are 0, 1, 1 and runs the program offscreen. It rereads Keln.dat
 * every 50 ms and kills the process at the end, whatever the outcome.
 */
#include "app/SettingsFile.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace keln {
namespace {

// Until the program has written Keln.dat, the file does not open, so this returns an empty string
// and the loop simply polls again.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program itself, started as a file manager starts it for a recording: the recording
// is opened as 文件 > 打开 opens it, which takes its transformer flags into Keln.dat.
TEST(OpenOnStartTest, RecordingNamedOnTheCommandLineIsOpened) {
    test::TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(dir.path() / "saved");
    RecordingHeader h;
    h.duration = 2;
    h.motor = test::exampleMotor();
    h.ctRed = 0, h.ctBlue = 1, h.ctYellow = 1;
    const auto recording = dir.path() / "saved" / "A.KLN";
    ASSERT_TRUE(test::writeRecordingFile(
        recording, h, 2, [](std::uint64_t) { return test::balancedSample(10, 5); }, RecordingTrailer{}));

    QProcess keln;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window open with no display attached.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    keln.setProcessEnvironment(env);
    keln.start(QStringLiteral(KELN_PATH),
               {QStringLiteral("--data-dir"), QString::fromStdString(data.string()),
                QString::fromStdString(recording.string())});
    ASSERT_TRUE(keln.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    Settings written;
    bool opened = false;
    // The loop stops on a match, after 30 seconds, or as soon as the process exits, so a crash
    // fails the test quickly.
    while (!opened && timer.elapsed() < 30000 && keln.state() == QProcess::Running) {
        QThread::msleep(50);
        const ParsedSettings parsed = parseSettingsText(readAll(data / "Keln.dat"));
        written = parsed.values;
        opened = written.ctRed == 0 && written.ctBlue == 1 && written.ctYellow == 1;
    }
    // Opening a recording does not make the program quit, so it is killed and then reaped.
    keln.kill();
    keln.waitForFinished();
    EXPECT_TRUE(opened) << "Keln.dat keeps flags " << written.ctRed << written.ctBlue << written.ctYellow;
}

} // namespace
} // namespace keln
