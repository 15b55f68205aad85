// Hand-overs from later starts through the real local socket into the real main
// window, offscreen, while modal dialogs are open.
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/InstanceChannel.h"
#include "support/EventWait.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

namespace keln {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The user's answers come from the script; while a file dialog or a message is "open",
// a real modal dialog runs its own event loop, as the system's dialogs do, until
// whileOpen's work is done.
class ModalDialogs : public ScriptedDialogs {
public:
    // Runs once, on a thread of its own, while the next dialog is open; the dialog closes
    // when it returns.
    std::function<void()> whileOpen;
    // Deepest nesting of dialogs seen.
    int deepest = 0;

    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override {
        runModal(parent);
        return ScriptedDialogs::saveFileName(parent, request);
    }
    void message(QWidget* parent, const QString& title, const QString& text) override {
        ScriptedDialogs::message(parent, title, text);
        runModal(parent);
    }
    // Runs once, just before the next dialog's answer is returned.
    std::function<void()> onClose;

private:
    void runModal(QWidget* parent) {
        Depth depth(*this);
        if (!whileOpen) return;
        const std::function<void()> work = std::exchange(whileOpen, {});
        QMessageBox box(parent);
        box.setWindowModality(Qt::ApplicationModal);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (done) box.done(0);
        });
        poll.start(20);
        box.exec();
        worker.join();
        if (onClose) std::exchange(onClose, {})();
    }
    struct Depth {
        explicit Depth(ModalDialogs& d) : d(d) { d.deepest = std::max(d.deepest, ++d.current); }
        ~Depth() { --d.current; }
        ModalDialogs& d;
    };
    int current = 0;
};

class HandOverTest : public ::testing::Test {
protected:
    HandOverTest() : state(DataFolder(dir / "data")), form(state, dialogs) {
        fs::create_directories(dir / "data");
        form.Load();
        form.show();
        // As the program wires it, once the data folder exists.
        channel = std::make_unique<InstanceChannel>(state.dataFolder);
        QObject::connect(channel.get(), &InstanceChannel::openRequested, &form, &MainWindow::openHandedOver);
        QString error;
        EXPECT_TRUE(channel->listen(&error)) << error.toStdString();
    }

    fs::path write(const char* name, int samples) {
        const fs::path path = dir / name;
        std::vector<RawFrame> frames(samples, test::balancedSample(10, 5));
        test::writeRecording(path, test::exampleMotor(), frames, static_cast<float>(samples));
        return path;
    }
    static QString named(const fs::path& path) { return QString::fromStdString(pathToUtf8(path)); }

    test::TempDir dir;
    ModalDialogs dialogs;
    AppState state;
    MainWindow form;
    std::unique_ptr<InstanceChannel> channel;
};

// 另存为 with its dialog open while a later start hands B over: the copy holds the
// recording current when the command started (A), B waits until the dialog has closed
// and is opened then.
TEST_F(HandOverTest, SaveAsWithItsDialogOpenSavesTheRecordingItStartedWith) {
    const fs::path a = write("A.KLN", 2), b = write("B.KLN", 5), x = dir / "X.KLN";
    ASSERT_TRUE(form.fileCommands().openFile(named(a)));
    ASSERT_NE(bytesOf(a), bytesOf(b));

    std::atomic<bool> taken{false};
    dialogs.whileOpen = [&] { taken = InstanceChannel::handOver(state.dataFolder, named(b)); };
    std::string currentWhenAnswered;
    dialogs.onClose = [&] { currentWhenAnswered = state.recordingPath; };
    dialogs.answerFileName(named(x));
    EXPECT_TRUE(form.fileCommands().SaveAs());

    EXPECT_TRUE(taken);
    EXPECT_EQ(currentWhenAnswered, pathToUtf8(a));
    EXPECT_EQ(bytesOf(x), bytesOf(a));
    EXPECT_TRUE(test::waitFor([&] { return state.recordingPath == pathToUtf8(b); }));
    EXPECT_EQ(form.waitingHandOvers(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
}

// Hundreds of hand-overs while a run holds 打开: the first refusal's message box is open
// while the rest arrive; they wait and are refused together in one more message, never
// in a box inside a box. Beyond the limit of waiting ones, the rest are counted.
TEST_F(HandOverTest, AFloodOfRefusedHandOversShowsOneMessageAtATime) {
    const fs::path a = write("A.KLN", 2);
    ASSERT_TRUE(form.fileCommands().openFile(named(a)));
    form.holdRecordingCommands(true);
    constexpr int kFlood = 300;
    std::atomic<int> taken{0};
    dialogs.whileOpen = [&] {
        for (int i = 1; i < kFlood; ++i)
            if (InstanceChannel::handOver(state.dataFolder, named(dir / ("F" + std::to_string(i) + ".KLN"))))
                ++taken;
    };
    std::thread first([&] {
        if (InstanceChannel::handOver(state.dataFolder, named(dir / "F0.KLN"))) ++taken;
    });
    const bool answered = test::waitFor([&] { return taken == kFlood && dialogs.messages().size() >= 2; });
    first.join();
    ASSERT_TRUE(answered) << taken << " taken, messages: " << dialogs.messages().join('\n').toStdString();

    EXPECT_EQ(dialogs.deepest, 1);
    const QStringList said = dialogs.messages();
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("正在接收数据"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QStringLiteral("另有 %1 个文件").arg(kFlood - 2))) << said[1].toStdString();
    EXPECT_EQ(state.recordingPath, pathToUtf8(a));
    EXPECT_EQ(form.waitingHandOvers(), 0);

    // More than can wait, while a modal dialog is open.
    dialogs.forget();
    QMessageBox box(&form);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    const int extra = 7;
    for (int i = 0; i < MainWindow::kMaxWaitingHandOvers + extra; ++i)
        form.openHandedOver(named(dir / ("G" + std::to_string(i) + ".KLN")));
    EXPECT_EQ(form.waitingHandOvers(), MainWindow::kMaxWaitingHandOvers);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    box.close();
    ASSERT_TRUE(test::waitFor([&] { return dialogs.messages().size() == 2; }));
    EXPECT_TRUE(dialogs.messages()[0].contains(
        QStringLiteral("另有 %1 个文件").arg(MainWindow::kMaxWaitingHandOvers - 1)));
    EXPECT_TRUE(dialogs.messages()[1].contains(QStringLiteral("其中 %1 个未处理").arg(extra)));
    EXPECT_EQ(state.recordingPath, pathToUtf8(a));
    form.holdRecordingCommands(false);
}

} // namespace
} // namespace keln
