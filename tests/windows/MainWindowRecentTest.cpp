#include "app/AppState.h"
#include "motor/EconomicSettingsFile.h"
#include "platform/qt/Dialogs.h"
#include "support/NamedPipe.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"
#include "windows/RecentRecordingsMenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace keln {
namespace {

class MainWindowRecentTest : public ::testing::Test {
protected:
    MainWindowRecentTest() : state(DataFolder(dir.path())), main(state, dialogs) {
        main.Load();
        main.show();
    }

    QString recording(const std::string& name) {
        const auto path = dir / name;
        test::writeRecording(path, test::exampleMotor(), {test::balancedSample(10, 5)}, 10);
        return QDir::toNativeSeparators(QString::fromStdString(pathToUtf8(path)));
    }
    QAction* entry(int i) { return main.findChild<QAction*>(QStringLiteral("mnuRecent(%1)").arg(i)); }
    QMenu* recentMenu() { return main.findChild<QMenu*>(QStringLiteral("mnuRecent")); }
    QString caption(const QString& path) { return MainWindow::baseCaption() + '[' + path + ']'; }

    // A file manager's drop of urls onto the main window; true when the window took it.
    bool drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = main.centralWidget()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&main, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&main, &dropped);
        return dropped.isAccepted();
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow main;
};

TEST_F(MainWindowRecentTest, LastFiveOpenedAreOfferedAndKeptInTheProgramsOwnFile) {
    EXPECT_FALSE(recentMenu()->menuAction()->isEnabled()); // nothing opened yet
    QStringList files;
    for (int i = 1; i <= 6; ++i) {
        files << recording("R" + std::to_string(i) + ".KLN");
        dialogs.answerFileName(files.back());
        main.findChild<QAction*>(QStringLiteral("mnuFileOpen"))->trigger();
    }
    ASSERT_TRUE(recentMenu()->menuAction()->isEnabled());
    const QStringList newest{files[5], files[4], files[3], files[2], files[1]};
    EXPECT_EQ(main.recentRecordings().paths(), newest);
    EXPECT_EQ(entry(0)->text(), QStringLiteral("&1 ") + files[5]);
    EXPECT_EQ(entry(5), nullptr);

    // Kept in keln.ini; the nine lines of Keln.dat stay nine.
    QSettings ini(QString::fromStdString(pathToUtf8(dir / "keln.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("recent/recordings")).toStringList(), newest);
    {
        // Closed before the next open rewrites it: Windows replaces no file that is open.
        std::ifstream dat(dir / "Keln.dat");
        int lines = 0;
        for (std::string line; std::getline(dat, line);)
            ++lines;
        EXPECT_EQ(lines, 9);
    }

    // Chosen from the list, a recording opens as 文件 > 打开 opens it and goes to the top.
    entry(3)->trigger();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(state.recordingPath, files[2].toStdString());
    EXPECT_EQ(main.windowTitle(), caption(files[2]));
    EXPECT_EQ(main.recentRecordings().paths().front(), files[2]);

    // The next start offers the same list.
    MainWindow again(state, dialogs);
    EXPECT_EQ(again.recentRecordings().paths(), main.recentRecordings().paths());
}

// The settings file as earlier versions wrote it keeps its list and settings, and what
// this version writes reads the same for them.
TEST(MainWindowSettingsFile, SettingsOfEarlierVersionsCarryOverBothWays) {
    test::TempDir dir;
    const QString ini = QString::fromStdString(pathToUtf8(dir / "keln.ini"));
    const QStringList earlier = {QString::fromStdString(pathToUtf8(dir / "数据 一.KLN")),
                                 QString::fromStdString(pathToUtf8(dir / "a,b=c;d.KLN")),
                                 QStringLiteral("@at.KLN"), QStringLiteral(" lead\\x.KLN ")};
    {
        QSettings qt(ini, QSettings::IniFormat);
        qt.setValue(QStringLiteral("recent/recordings"), earlier);
        qt.setValue(QStringLiteral("economic/kq"), QStringLiteral("0.05"));
        qt.setValue(QStringLiteral("economic/pricePerKwh"), QStringLiteral("1.2"));
        qt.setValue(QStringLiteral("economic/tolerance"), QStringLiteral("auto"));
    }
    ScriptedDialogs dialogs;
    AppState state{DataFolder(dir.path())};
    MainWindow main(state, dialogs);
    main.Load();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_EQ(main.recentRecordings().paths(), earlier);
    EconomicSettings expected;
    expected.reactiveEquivalent = 0.05;
    expected.pricePerKwh = 1.2;
    EXPECT_EQ(readEconomicSettings(state.dataFolder), expected);

    // Written by this version: the list with one more, the other group as it was.
    const auto added = dir / "新.KLN";
    test::writeRecording(added, test::exampleMotor(), {test::balancedSample(10, 5)}, 10);
    main.recentRecordings().opened(QString::fromStdString(pathToUtf8(added)));
    QSettings qt(ini, QSettings::IniFormat);
    EXPECT_EQ(qt.value(QStringLiteral("recent/recordings")).toStringList(),
              QStringList{QString::fromStdString(pathToUtf8(added))} + earlier);
    EXPECT_EQ(qt.value(QStringLiteral("economic/pricePerKwh")).toString(), QStringLiteral("1.2"));
    EXPECT_EQ(qt.value(QStringLiteral("economic/tolerance")).toString(), QStringLiteral("auto"));
}

// Something in keln.ini's place that is no file: the window comes up at once, says what is
// wrong with which file, and runs on the defaults.
TEST(MainWindowSettingsFile, WhatIsNoFileIsReportedAndDefaultsAreUsed) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "folder" / "keln.ini");
    std::vector<std::pair<std::filesystem::path, const char*>> cases = {{dir / "folder", "文件夹"}};
#ifndef _WIN32
    std::filesystem::create_directory(dir / "pipe");
    const test::NamedPipe pipe(dir / "pipe" / "keln.ini");
    ASSERT_TRUE(pipe.made());
    cases.push_back({dir / "pipe", "命名管道"});
#endif
    for (const auto& [folder, says] : cases) {
        SCOPED_TRACE(says);
        ScriptedDialogs dialogs;
        AppState state{DataFolder(folder)};
        MainWindow main(state, dialogs);
        main.Load();
        ASSERT_EQ(dialogs.messages().size(), 1);
        const QString message = dialogs.messages()[0];
        EXPECT_TRUE(message.contains(QString::fromStdString(pathToUtf8(folder / "keln.ini"))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(says))) << message.toStdString();
        EXPECT_TRUE(main.recentRecordings().paths().isEmpty());
        std::string error;
        EXPECT_EQ(readEconomicSettings(state.dataFolder, &error), EconomicSettings{});
        EXPECT_NE(error.find(says), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::is_regular_file(folder / "keln.ini"));
    }
}

TEST_F(MainWindowRecentTest, MissingRecordingIsReportedAndLeavesTheList) {
    const QString kept = recording("KEPT.KLN"), gone = recording("GONE.KLN");
    ASSERT_TRUE(main.fileCommands().openFile(kept));
    ASSERT_TRUE(main.fileCommands().openFile(gone));
    std::filesystem::remove(pathFromUtf8(gone.toStdString()));
    entry(0)->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(gone));
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("不存在")));
    EXPECT_EQ(main.recentRecordings().paths(), QStringList{kept});
    EXPECT_EQ(main.windowTitle(), caption(gone)); // what was current stays current
}

TEST_F(MainWindowRecentTest, DroppedRecordingOpensAsOpenDoes) {
    const QString file = recording("DROP.KLN");
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/x.KLN"))})); // not a local file
    ASSERT_TRUE(drop({QUrl::fromLocalFile(file)}));
    EXPECT_EQ(main.windowTitle(), caption(file));
    EXPECT_EQ(main.recentRecordings().paths(), QStringList{file});
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Not a recording: refused with the same message as 文件 > 打开 gives.
    const auto junk = dir / "JUNK.KLN";
    std::ofstream(junk) << "no";
    ASSERT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(pathToUtf8(junk)))}));
    ASSERT_EQ(dialogs.messages().size(), 1);
    const QString refusal = dialogs.messages()[0];
    dialogs.forget();
    EXPECT_FALSE(main.fileCommands().openFile(QString::fromStdString(pathToUtf8(junk))));
    EXPECT_EQ(dialogs.messages(), QStringList{refusal});
    EXPECT_EQ(main.windowTitle(), caption(file));
}

// A reception run holds 打开 while it writes the working recording (ReceptionRun's own
// hold of the entry): then neither a drop nor the list opens anything.
TEST_F(MainWindowRecentTest, NothingOpensWhileARunHoldsOpen) {
    const QString first = recording("ONE.KLN"), second = recording("TWO.KLN");
    ASSERT_TRUE(main.fileCommands().openFile(first));
    QAction* open = main.findChild<QAction*>(QStringLiteral("mnuFileOpen"));
    open->setEnabled(false);
    EXPECT_FALSE(recentMenu()->menuAction()->isEnabled());
    EXPECT_FALSE(drop({QUrl::fromLocalFile(second)}));
    EXPECT_FALSE(main.openRecording(second));
    EXPECT_EQ(main.windowTitle(), caption(first));
    open->setEnabled(true);
    EXPECT_TRUE(recentMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(drop({QUrl::fromLocalFile(second)}));
    EXPECT_EQ(main.windowTitle(), caption(second));
}

} // namespace
} // namespace keln
