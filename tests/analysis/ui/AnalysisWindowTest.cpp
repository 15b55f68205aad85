/*
 * Drives the analysis window through the main window, as a user would, and checks what it shows.
 * The fixture writes recordings whose sample values encode their own sample number, opens them
 * through 文件 > 打开 and then 数据分析, and reads the window's boxes, labels and images by object name.
 * Most tests must wait for the load to finish with `waitFor`, because the window loads in slices
 * while events keep running. Dialog output is captured by `ScriptedDialogs`, so a test checks
 * messages through `dialogs.messages()` instead of seeing modal boxes.
 */
#include "analysis/ui/AnalysisWindow.h"
#include "analysis/ui/EconomicWindow.h"
#include "app/AppState.h"
#include "base/NumberText.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "report/ui/PrintDialog.h"
#include "support/EventWait.h"
#include "support/RecordingFixture.h"
#include "support/SparseFile.h"
#include "support/TempDir.h"
#include "support/TextInk.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

// Failures show the texts, not their code units.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace keln {
namespace {

using test::waitFor;

// Each test gets a fresh temporary data folder, scripted dialogs, application state and a loaded,
// shown main window.
class AnalysisWindowTest : public ::testing::Test {
protected:
    // `state` takes its data folder from `dir`, and `main` takes both `state` and `dialogs`, so
    // these members must stay declared in that order: members are built in declaration order, not
    // in initializer-list order.
    AnalysisWindowTest() : state(DataFolder(dir.path())), main(state, dialogs) {
        main.Load();
        main.show();
    }

    // Writes a recording of `n` samples into the temporary folder and returns its path. With
    // `trailer` false the file has no closing record, and `duration` sets the run length stored in
    // the header.
    std::filesystem::path write(const char* name, std::uint64_t n, bool trailer = true,
                                float duration = 600) {
        const RecordingHeader h = test::exampleHeader(duration, 3600);
        std::optional<RecordingTrailer> t;
        if (trailer) {
            t.emplace();
            // The trailer's extremes are fixed values, not the samples' own: 400 for every channel
            // except the power factor, whose maximum is 1. That is why a cumulative box reads "最大值
            // 400" even though the samples never reach 400 A.
            t->maxima.fill(400);
            t->minima.fill(0);
            t->maxima[sample::PF] = 1;
        }
        const auto path = dir.path() / name;
        // Sample k carries k/100 A: each box tells which sample it shows.
        EXPECT_TRUE(test::writeRecordingFile(
            path, h, n, [](std::uint64_t k) { return test::balancedSample(static_cast<float>(k) / 100, 6); },
            t));
        return path;
    }

    // As a user does: 文件 > 打开 the recording, then 数据分析 (button or menu entry).
    void openRecording(const std::filesystem::path& recording) {
        EXPECT_TRUE(main.fileCommands().openFile(QString::fromStdString(pathToUtf8(recording))));
    }
    // Opens the recording and then starts the analysis in one step, returning the window the main
    // window now holds.
    AnalysisWindow* open(const std::filesystem::path& recording, bool fromButton = true) {
        openRecording(recording);
        return analyse(fromButton);
    }
    // Reaches the analysis either by clicking the main window's Command2 button or by triggering
    // the mnuDAT menu action, so both entry paths can be tested.
    AnalysisWindow* analyse(bool fromButton = true) {
        if (fromButton)
            QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        else
            main.findChild<QAction*>(QStringLiteral("mnuDAT"))->trigger();
        return main.analysisWindow();
    }

    // Looks up a child of the analysis window by object name. It returns null when no such child
    // exists, and the tests dereference the result straight away.
    template <class T> T* child(AnalysisWindow* form, const char* name) {
        return form->findChild<T*>(QLatin1String(name));
    }
    // The sample number box's text, which the tests use to read the selected sample.
    QString text1(AnalysisWindow* form) { return child<QLineEdit>(form, "Text1")->text(); }
    // Joins every text piece that a value box holds into one string, so that padding spaces count
    // in the comparisons.
    QString shown(AnalysisWindow* form, int box) { return form->valueBox(box)->texts().join(QString()); }

    // Declared first so that its path exists before `state` is built from it.
    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow main;
};

TEST_F(AnalysisWindowTest, OpenedFromTheMainWindowLoadsAndClosesBack) {
    const auto file = write("A.KLN", 250);
    // The two settings are changed after the open, because the open rereads the settings file and
    // would overwrite them.
    openRecording(file); // reads the settings file again
    state.settings.selectedCurve = 3;
    state.settings.segmentHalfWidth = 10;
    // A curve of 3 and a half width of 10 are what the checks below expect to see on view and
    // marked in the menu.
    AnalysisWindow* form = analyse();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KELN 电动机经济运行测试仪_数据分析[%1]")
                                       .arg(QString::fromStdString(pathToUtf8(file))));
    // At 500, 200 twips, or as near to it as keeps the window on a small screen.
    const QRect room = form->screen()->availableGeometry();
    // 500 and 200 twips at 15 twips a pixel give 33.3 and 13.3, so 33 and 13. On a narrow screen
    // the x is pulled left until the frame's right edge sits on the screen's last column.
    EXPECT_EQ(form->pos(), QPoint(std::min(33, room.right() + 1 - form->frameGeometry().width()), 13));
    EXPECT_TRUE(room.contains(form->frameGeometry()));
    // The remaining checks need the whole recording read.
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));

    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(text1(form), QStringLiteral("250"));
    auto* total = child<QLabel>(form, "Label1(13)");
    EXPECT_EQ(total->text(), QStringLiteral("共 250 组"));
    EXPECT_EQ(total->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(child<QScrollBar>(form, "HScroll1")->isVisible());
    // The scroll bar's range ends at the sample count, 250.
    EXPECT_EQ(child<QScrollBar>(form, "HScroll1")->maximum(), 250);
    EXPECT_FALSE(child<QAction>(form, "mnu5")->isChecked());
    EXPECT_TRUE(child<QAction>(form, "mnu10")->isChecked());
    EXPECT_FALSE(child<QAction>(form, "mnu20")->isChecked());
    EXPECT_TRUE(child<QAction>(form, "mnuPr")->isEnabled()); // printing needs a completed load
    for (const char* b : {"Command1", "Command2", "Command3", "Command4"})
        EXPECT_TRUE(child<QPushButton>(form, b)->isEnabled()) << b;
    EXPECT_EQ(state.settings.runDuration, 600);
    // The last sample as the evaluation shows it, the curve chosen in the settings on view.
    EXPECT_EQ(shown(form, 0), QString::fromStdString(formatMeasured(2.5f)));
    // The middle value matches the half width of 10 set before the analysis.
    EXPECT_EQ(shown(form, 12) + shown(form, 13) + shown(form, 14), QStringLiteral(" 0  10  0 "));
    // Only the curve chosen in the settings, 3, has its cumulative box visible.
    EXPECT_TRUE(form->cumulativeBox(3)->isVisible());
    EXPECT_FALSE(form->cumulativeBox(0)->isVisible());
    EXPECT_EQ(child<QGroupBox>(form, "Frame3")->title(), QStringLiteral("一路电压累计曲线"));
    EXPECT_EQ(child<QLabel>(form, "Label3")->text(), QStringLiteral("分"));
    EXPECT_EQ(child<QLabel>(form, "Label7(10)")->text(), QStringLiteral("10"));
    EXPECT_TRUE(
        form->cumulativeBox(0)->texts().join(QString()).startsWith(QStringLiteral("    最大值 400  A")));
    // Every curve is drawn, on view or not.
    for (int c = 0; c < kCurveCount; ++c) {
        // Counts the pure red pixels of each cumulative image. More than 300 means a curve was
        // drawn even in boxes that are hidden.
        const QImage image = form->cumulativeBox(c)->image();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixel(x, y) == qRgb(255, 0, 0);
        EXPECT_GT(red, 300) << c;
    }

    // The selected sample and its segment after the scroll bar moves.
    child<QScrollBar>(form, "HScroll1")->setValue(17);
    EXPECT_EQ(text1(form), QStringLiteral("17"));
    // Sample 17 holds 17/100 A, so box 0 shows 0.17.
    EXPECT_EQ(shown(form, 0), QString::fromStdString(formatMeasured(0.17f)));
    // 0.17 A at 380 V holds only 0.19 kW over the three channels: below the no-load power.
    EXPECT_EQ(child<QGroupBox>(form, "Frame5")->title(), QStringLiteral("输入功率 小于 空载功率"));
    // The warning title is drawn in red, while the label next to it keeps black text.
    EXPECT_EQ(child<QGroupBox>(form, "Frame5")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(child<QLabel>(form, "Label1(16)")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(shown(form, 17), QStringLiteral(" 0.000"));

    // Closed by the window system: the main window comes back.
    form->close();
    // Closing the analysis window shows the main window again at once. The window object itself
    // goes away only later, hence the wait below.
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(waitFor([&] { return main.analysisWindow() == nullptr; }));
}

// A motor fed through transformers (CT 100, PT 60): five- and six-digit values, each
// shown whole in its box.
TEST_F(AnalysisWindowTest, WideValuesShowWholeInTheirBoxes) {
    RecordingHeader h = test::exampleHeader(600, 3600);
    // Motor data for a transformer-fed motor. The values are passed through as they stand.
    h.motor = {4, 900, 1500, 95, 400, 20, 10000};
    const auto file = dir.path() / "WIDE.KLN";
    ASSERT_TRUE(test::writeRecordingFile(
        file, h, 20,
        [](std::uint64_t k) {
            // Sample k gives 13096.172 − k A, so the last of the 20 samples shows 13076.172. The
            // voltages and powers are five-digit numbers, a negative one included.
            const float i = 13096.172f - static_cast<float>(k), u = 58742.43f, p = -99999.99f;
            return RawFrame{i, u, p, i, u, p, i, u, p};
        },
        std::nullopt));
    AnalysisWindow* form = open(file);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    EXPECT_EQ(shown(form, 0), QString::fromStdString(formatMeasured(13076.172f)));
    int checked = 0;
    for (int box = 0; box < 20; ++box) {
        // Only boxes printed as one single text are measured for fit. At least twelve of the
        // twenty must qualify, so the check cannot pass by skipping every box.
        if (form->valueBox(box)->printed().size() != 1) continue;
        SCOPED_TRACE(box);
        test::expectWholeTextInside(*form->valueBox(box));
        ++checked;
    }
    EXPECT_GE(checked, 12);
}

TEST_F(AnalysisWindowTest, LongRecordingIsReachableAtEverySample) {
    // 40000 samples, far more than a scroll bar's page, so every sample can still be reached by
    // typing its number.
    const auto file = write("LONG.KLN", 40000);
    // Opened through the menu entry rather than the button. The window is then placed at another
    // spot, 60 and 285 twips, which at 15 twips a pixel is 4 and 19.
    AnalysisWindow* form = open(file, false);
    EXPECT_EQ(form->pos(), QPoint(4, 19)); // 60, 285 twips
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    EXPECT_EQ(child<QLabel>(form, "Label1(13)")->text(), QStringLiteral("共 40000 组"));

    struct Case {
        const char* typed;
        const char* k;
    };
    // What 查 询 makes of each typed value: 99999 is clamped to the last sample, 40000; zero, a
    // negative number and text become 1; 2.5 is cut down to 2.
    const Case cases[] = {{"35000", "35000"}, {"99999", "40000"}, {"0", "1"},
                          {"-5", "1"},        {"2.5", "2"},       {"abc", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        child<QLineEdit>(form, "Text1")->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(child<QPushButton>(form, "Command3"), Qt::LeftButton);
        EXPECT_EQ(text1(form), QString::fromLatin1(c.k));
        const int k = QString::fromLatin1(c.k).toInt();
        EXPECT_EQ(child<QScrollBar>(form, "HScroll1")->value(), k);
        // The scroll bar and box 0 follow the corrected number, so 35000 shows 350 A.
        EXPECT_EQ(shown(form, 0), QString::fromStdString(formatMeasured(static_cast<float>(k) / 100)));
    }

    // The segment-size entries take the same number; the marks follow.
    child<QLineEdit>(form, "Text1")->setText(QStringLiteral("35000.4"));
    // Choosing a segment size parses Text1 the same way, so 35000.4 becomes 35000.
    child<QAction>(form, "mnu20")->trigger();
    EXPECT_EQ(text1(form), QStringLiteral("35000"));
    EXPECT_EQ(state.settings.segmentHalfWidth, 20);
    EXPECT_TRUE(child<QAction>(form, "mnu20")->isChecked());
    EXPECT_FALSE(child<QAction>(form, "mnu5")->isChecked());
    // The white cross of the selected sample at x = 3150 twips, the curve's y.
    const QImage segment = form->segmentBox(state.shownCurve)->image();
    // 3150 twips at 15 twips a pixel is x = 210. Near the top of that column the pixel is the grey
    // background, while some row further down must be white, where the cross is.
    EXPECT_EQ(segment.pixel(210, 5), qRgb(192, 192, 192)); // background away from the cross
    bool white = false;
    for (int y = 0; y < segment.height(); ++y)
        white = white || segment.pixel(210, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

TEST_F(AnalysisWindowTest, CurveCyclingDuringALoad) {
    // 20000 samples, so the load is still running when the checks below are made.
    const auto file = write("C.KLN", 20000);
    openRecording(file);
    state.settings.selectedCurve = 3;
    AnalysisWindow* form = analyse();
    ASSERT_TRUE(form->loading());
    EXPECT_FALSE(child<QPushButton>(form, "Command1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "Command3")->isEnabled());
    // While loading, the selection buttons and the window's menu are disabled, so a right click
    // opens no pop-up.
    EXPECT_FALSE(form->menu()->menuAction()->isEnabled());
    QTest::mouseClick(form->centralWidget(), Qt::RightButton, {}, QPoint(3, 100));
    EXPECT_FALSE(form->menu()->isVisible()); // no pop-up while loading

    QStringList titles, units;
    // Ten presses of Command4 starting from curve 3: the first press shows curve 4, the third
    // curve 6 in kW, the fourth curve 7 with no unit, the fifth curve 8 in %. The tenth press is
    // back at curve 3, so the button cycles over ten curves.
    for (int press = 0; press < 10; ++press) {
        QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
        titles << child<QGroupBox>(form, "Frame2")->title();
        units << child<QLabel>(form, "Label4")->text();
        // The segment box of whichever curve is on view stays visible even during the load.
        EXPECT_TRUE(form->segmentBox(state.shownCurve)->isVisible());
    }
    EXPECT_EQ(state.shownCurve, 3);
    EXPECT_EQ(titles.first(), QStringLiteral("二路电压分段曲线"));
    EXPECT_EQ(titles[2], QStringLiteral("有功功率分段曲线"));
    EXPECT_EQ(titles.last(), QStringLiteral("一路电压分段曲线"));
    EXPECT_EQ(units[2], QStringLiteral(" kW"));
    EXPECT_EQ(units[3], QString());
    EXPECT_EQ(units[4], QStringLiteral(" %"));
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));

    // The pop-up over the window's own surface once the load is done.
    QTest::mouseClick(form->centralWidget(), Qt::RightButton, {}, QPoint(3, 100));
    EXPECT_TRUE(form->menu()->isVisible());
    form->menu()->hide();

    // A repeated load keeps the curve on view and blocks the selection until it ends.
    QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
    EXPECT_TRUE(form->loading());
    EXPECT_FALSE(child<QScrollBar>(form, "HScroll1")->isEnabled());
    // During the reload the scroll bar and the mnuFEN menu are disabled, and are enabled again
    // once it ends.
    EXPECT_FALSE(child<QMenu>(form, "mnuFEN")->isEnabled());
    EXPECT_EQ(state.shownCurve, 3);
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    EXPECT_TRUE(child<QScrollBar>(form, "HScroll1")->isEnabled());
}

TEST_F(AnalysisWindowTest, ClosingDuringALoadEndsIt) {
    // A million samples keep the load running long enough to close the window in the middle of it.
    const auto file = write("BIG.KLN", 1000000);
    AnalysisWindow* form = open(file);
    // Text1 counting past 1 shows that the load has started reading samples.
    ASSERT_TRUE(waitFor([&] { return text1(form).toInt() > 1; }));
    ASSERT_TRUE(form->loading());
    // A click is handled while the load is running, which shows that the load yields to the event
    // loop.
    QTest::mouseClick(form->centralWidget(), Qt::LeftButton); // events run between slices
    form->close();
    EXPECT_TRUE(main.isVisible());
    ASSERT_TRUE(waitFor([&] { return main.analysisWindow() == nullptr; }));
    // No descriptor of this process refers to the recording any more.
    const std::string target = std::filesystem::canonical(file).string();
    // Every entry in /proc/self/fd is a symlink to what that descriptor has open. None may resolve
    // to the recording's canonical path.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        EXPECT_NE(std::filesystem::read_symlink(fd.path(), ec).string(), target);
    }
}

TEST_F(AnalysisWindowTest, F12EndsTheProgramUnlessAShiftKeyIsHeld) {
    const auto file = write("F.KLN", 5000);
    AnalysisWindow* form = open(file);
    QSignalSpy ended(&main, &MainWindow::ended);
    // F12 held with Control does not end the program; plain F12 does, emitting `ended` once and
    // hiding the main window.
    QTest::keyClick(child<QLineEdit>(form, "Text1"), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(ended.count(), 0);
    QTest::keyClick(child<QLineEdit>(form, "Text1"), Qt::Key_F12);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(waitFor([&] { return main.analysisWindow() == nullptr; }));
}

TEST_F(AnalysisWindowTest, RecordingWithoutClosingRecordsSaysSo) {
    // `false` leaves out the trailer.
    const auto file = write("T.KLN", 300, false);
    AnalysisWindow* form = open(file);
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("无结尾记录")))
        << form->windowTitle().toStdString();
    EXPECT_EQ(text1(form), QStringLiteral("300"));
    EXPECT_EQ(child<QLabel>(form, "Label1(13)")->text(), QStringLiteral("共 300 组"));
    // With no trailer, the maximum current comes from the samples themselves: the last of 300
    // samples holds 300/100 = 3 A. With a trailer it would be the trailer's 400.
    EXPECT_FLOAT_EQ(state.loaded.recorded.maxima[sample::I1], 3);
}

TEST_F(AnalysisWindowTest, MissingRecordingIsReportedAndTheWindowStaysUsable) {
    // The path is set directly on the state, skipping the open command's checks, so the analysis
    // starts on a file that does not exist.
    state.recordingPath = pathToUtf8(dir.path() / "GONE.KLN");
    main.openAnalysis(true);
    AnalysisWindow* form = main.analysisWindow();
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("GONE.KLN")));
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("不存在")));
    EXPECT_TRUE(form->isVisible());
    // After the failure, Command1 and Command2 stay enabled so the user can leave or retry, while
    // Command3 is disabled and the scroll bar hidden.
    EXPECT_TRUE(child<QPushButton>(form, "Command1")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(form, "Command2")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "Command3")->isEnabled());
    EXPECT_FALSE(child<QScrollBar>(form, "HScroll1")->isVisible());
    const QImage image = form->cumulativeBox(state.shownCurve)->image();
    // Both sampled pixels are the grey background, so nothing was drawn on the curve box.
    EXPECT_EQ(image.pixel(100, 50), qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(0, 60), qRgb(192, 192, 192));

    // Once the file is there, the window loads it again.
    write("GONE.KLN", 20);
    QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    // Still one message: the successful retry added none.
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(text1(form), QStringLiteral("20"));
    QTest::mouseClick(child<QPushButton>(form, "Command1"), Qt::LeftButton);
    EXPECT_TRUE(main.isVisible());
}

// A line edit as desktops with Emacs-style keys have it: it claims Ctrl+E (end of
// line) before the window's shortcuts, which the offscreen platform's line edit does not.
class ClaimsCtrlE : public QObject {
public:
    using QObject::QObject;

protected:
    // Claims Ctrl+E during the shortcut-override phase, as a line edit with Emacs-style keys does.
    // Every other key and event is passed on unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_E)) return false;
        key->accept();
        return true;
    }
};

// Keys as the users' platform has them: Enter presses the focused button in every
// window, the window's shortcut works from the number box, and the scroll bar's keys
// reach any sample of a long recording.
TEST_F(AnalysisWindowTest, KeysWorkWhereverTheFocusIs) {
    const auto file = write("K.KLN", 40000);
    openRecording(file);
    auto* analyseButton = main.findChild<QPushButton*>(QStringLiteral("Command2"));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    analyseButton->setFocus();
    // Return on the focused 数据分析 button of the main window opens the analysis.
    QTest::keyClick(analyseButton, Qt::Key_Return);
    AnalysisWindow* form = main.analysisWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    auto* text1 = child<QLineEdit>(form, "Text1");
    ClaimsCtrlE emacsKeys;
    text1->installEventFilter(&emacsKeys);
    text1->setFocus();
    // Even with the number box claiming Ctrl+E, the key must still open the economic window.
    QTest::keyClick(text1, Qt::Key_E, Qt::ControlModifier);
    auto* economic = form->findChild<EconomicWindow*>(QStringLiteral("EconomicWindow"));
    ASSERT_NE(economic, nullptr);
    EXPECT_TRUE(economic->isVisible());
    economic->close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    // Enter in the number box still queries.
    text1->setFocus();
    text1->setText(QStringLiteral("1000"));
    // Return in the number box runs the query, moving the scroll bar to sample 1000.
    QTest::keyClick(text1, Qt::Key_Return);
    EXPECT_EQ(child<QScrollBar>(form, "HScroll1")->value(), 1000);

    struct Case {
        Qt::Key key;
        int sample;
    };
    // Arrows one sample, a page a tenth of the recording, Home and End its ends.
    const Case scrollKeys[] = {{Qt::Key_Right, 1001},  {Qt::Key_Left, 1000}, {Qt::Key_PageDown, 5000},
                               {Qt::Key_PageUp, 1000}, {Qt::Key_End, 40000}, {Qt::Key_Home, 1}};
    auto* scroll = child<QScrollBar>(form, "HScroll1");
    scroll->setFocus();
    ASSERT_TRUE(scroll->hasFocus());
    for (const Case& c : scrollKeys) {
        SCOPED_TRACE(c.sample);
        QTest::keyClick(scroll, c.key);
        EXPECT_EQ(scroll->value(), c.sample);
        EXPECT_EQ(text1->text(), QString::number(c.sample));
        EXPECT_EQ(shown(form, 0), QString::fromStdString(formatMeasured(static_cast<float>(c.sample) / 100)));
    }

    auto* command4 = child<QPushButton>(form, "Command4");
    // Both the main Return key and the keypad Enter press the focused Command4. Keypad Enter is
    // sent with the keypad modifier, as a real keypad sends it.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        const int before = state.shownCurve;
        command4->setFocus();
        QTest::keyClick(command4, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(state.shownCurve, (before + 1) % kCurveCount);
    }
    auto* command1 = child<QPushButton>(form, "Command1");
    command1->setFocus();
    // Return on Command1 closes the analysis window and brings back the main window.
    QTest::keyClick(command1, Qt::Key_Return);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(waitFor([&] { return main.analysisWindow() == nullptr; }));
}

TEST_F(AnalysisWindowTest, CurveMenuShowsAnyCurveAndMarksTheOneOnView) {
    const auto file = write("M.KLN", 50);
    openRecording(file);
    state.settings.selectedCurve = 3;
    AnalysisWindow* form = analyse();
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    // The curve menu's entries are named mnuCurve(0) to mnuCurve(kCurveCount − 1). `checked` lists
    // which of them carry the check mark.
    auto entry = [&](int c) { return form->findChild<QAction*>(QStringLiteral("mnuCurve(%1)").arg(c)); };
    auto checked = [&] {
        QList<int> on;
        for (int c = 0; c < kCurveCount; ++c)
            if (entry(c)->isChecked()) on << c;
        return on;
    };
    // Exactly one entry is checked at any time: the one for the curve on view.
    EXPECT_EQ(checked(), QList<int>{3});
    EXPECT_EQ(entry(6)->text(), QStringLiteral("有功功率"));
    entry(6)->trigger();
    EXPECT_EQ(state.shownCurve, 6);
    EXPECT_TRUE(form->cumulativeBox(6)->isVisible());
    EXPECT_FALSE(form->cumulativeBox(3)->isVisible());
    EXPECT_EQ(child<QGroupBox>(form, "Frame2")->title(), QStringLiteral("有功功率分段曲线"));
    EXPECT_EQ(child<QLabel>(form, "Label4")->text(), QStringLiteral(" kW"));
    EXPECT_EQ(checked(), QList<int>{6});
    // The button keeps cycling, and the mark follows it.
    QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
    EXPECT_EQ(checked(), QList<int>{7});
    // From entry 9, the next press of the button goes back to curve 0.
    entry(9)->trigger();
    QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
    EXPECT_EQ(checked(), QList<int>{0});
}

TEST_F(AnalysisWindowTest, NumberBoxShowsWholeSampleNumbers) {
    AnalysisWindow* form = open(write("N.KLN", 20));
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    auto* text1 = child<QLineEdit>(form, "Text1");
    // A seven-digit number and the largest 32-bit int must both fit in the number box without
    // clipping.
    for (const char* number : {"1000000", "2147483647"}) {
        SCOPED_TRACE(number);
        text1->setText(QLatin1String(number));
        test::expectWholeTextInside(*text1);
    }
}

// A print or PDF asked for while 重绘曲线 reloads is refused until the load completes:
// the extremes and energies would come from two different loads.
TEST_F(AnalysisWindowTest, PrintingWaitsForAReloadToComplete) {
    // 20000 samples, so the reload below is still running while the print dialog's buttons are
    // tried.
    AnalysisWindow* form = open(write("P.KLN", 20000));
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    form->showPrintDialog();
    auto* print = form->findChild<PrintDialog*>();
    ASSERT_NE(print, nullptr);
    // Check1 is set before the reload starts.
    print->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
    QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
    ASSERT_TRUE(form->loading());
    const auto pdf = dir.path() / "P.pdf";
    // Command2 and Command3 of the print dialog each give exactly one message naming the
    // recording, and leave the print dialog open.
    for (const char* button : {"Command2", "Command3"}) {
        SCOPED_TRACE(button);
        // Clears the recorded messages so that each case counts only its own.
        dialogs.forget();
        QTest::mouseClick(print->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("尚未完整分析")));
        EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("P.KLN")));
        EXPECT_TRUE(print->isVisible());
    }
    ASSERT_TRUE(form->loading());
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    dialogs.forget();
    // Scripts the save dialog's answer, so the PDF goes to `pdf` without any user input.
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(pdf)));
    QTest::mouseClick(print->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    ASSERT_FALSE(dialogs.messages().isEmpty());
    // After the load completes, the PDF is written and the last message mentions PDF.
    EXPECT_TRUE(dialogs.messages().last().contains(QStringLiteral("PDF")));
}

// A recording handed over by a later start opens as 文件 > 打开 opens it, with the same
// checks, and is refused while a run holds 打开 or the analysis window is open.
TEST_F(AnalysisWindowTest, RecordingHandedOverByALaterStart) {
    const auto first = write("FIRST.KLN", 20), second = write("SECOND.KLN", 20);
    const auto notRecording = dir.path() / "NOTE.KLN";
    // A file with a recording's name whose content is not a recording.
    std::ofstream(notRecording) << "note";
    const QString secondName = QString::fromStdString(pathToUtf8(second));

    // The first handover succeeds with no message and becomes the current recording.
    main.openHandedOver(QString::fromStdString(pathToUtf8(first)));
    EXPECT_EQ(state.recordingPath, pathToUtf8(first));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    struct Case {
        const char* name;
        std::function<void()> before, after;
        std::filesystem::path handed;
        const char* said;
    };
    AnalysisWindow* form = nullptr;
    // Each case sets up a refusing condition, hands over a file, expects one message naming the
    // reason and the file, and then undoes the condition.
    const Case refused[] = {
        {"not a recording", [] {}, [] {}, notRecording, "NOTE.KLN"},
        {"the analysis window is open", [&] { form = analyse(); },
         [&] {
             ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
             form->close();
         },
         second, "数据分析窗口"},
        // Last: the end of a run sets the other file commands again, not this.
        {"a run holds 打开", [&] { main.holdRecordingCommands(true); },
         [&] { main.holdRecordingCommands(false); }, second, "正在接收数据"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        dialogs.forget();
        c.before();
        main.openHandedOver(QString::fromStdString(pathToUtf8(c.handed)));
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].contains(QString::fromUtf8(c.said)))
            << dialogs.messages()[0].toStdString();
        EXPECT_TRUE(dialogs.messages()[0].contains(
            QFileInfo(QString::fromStdString(pathToUtf8(c.handed))).fileName()));
        // A refused handover leaves the current recording as it was.
        EXPECT_EQ(state.recordingPath, pathToUtf8(first));
        c.after();
    }

    dialogs.forget();
    // With every condition undone, the second recording is accepted.
    main.openHandedOver(secondName);
    EXPECT_EQ(state.recordingPath, pathToUtf8(second));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A recording of more samples than the memory holds tables for: the load says so with the
// recording's name and the window stays usable. Run in a child process whose address
// space is limited to a gigabyte more than it already uses.
TEST_F(AnalysisWindowTest, LoadBeyondTheMemoryIsReportedAndTheWindowStaysUsable) {
    // At 8 bytes a sample, the energy tables alone would need 4 GB.
    const std::uint64_t samples = 500'000'000; // 4 GB of energy tables
    const auto file = write("HUGE.KLN", 1, true, 200 * 86400.0f); // the 200 days they take to receive
    // The file is grown sparsely to a 144-byte header plus 36 bytes, nine 4-byte values, for each
    // sample. It claims the full size without using that much disk.
    ASSERT_TRUE(test::extendSparse(file, 144 + 36 * samples));
    state.recordingPath = pathToUtf8(file);
    // The death test reruns the test binary in a fresh process instead of forking a copy that
    // already has running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child limits its address space to its current size, read from /proc/self/statm, plus 1
    // GiB. It then loads the huge file, expects one out-of-memory message, reloads a small file
    // and exits with 0 only if every check held. Its messages go to stderr, so the parent also
    // matches "内存不足".
    EXPECT_EXIT(
        {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
            setrlimit(RLIMIT_AS, &limit);
            main.openAnalysis(true);
            AnalysisWindow* form = main.analysisWindow();
            waitFor([&] { return !form->loading(); });
            const QStringList said = dialogs.messages();
            bool ok = said.size() == 1 && said[0].contains(QStringLiteral("内存不足")) &&
                      said[0].contains(QStringLiteral("HUGE.KLN")) && form->isVisible() &&
                      child<QPushButton>(form, "Command2")->isEnabled() &&
                      child<QPushButton>(form, "Command1")->isEnabled();
            // Within the same limit, a recording that fits loads.
            write("HUGE.KLN", 20);
            QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
            waitFor([&] { return !form->loading(); });
            ok = ok && dialogs.messages().size() == 1 && text1(form) == QStringLiteral("20");
            std::fprintf(stderr, "%s|%s\n", said.join(QLatin1Char('|')).toStdString().c_str(),
                         text1(form).toStdString().c_str());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "内存不足");
}
#endif

// Curve 9 is preselected. The unbalance curves can be chosen only from the menu; the button cycles
// through the first ten curves only.
TEST_F(AnalysisWindowTest, SupplyCurvesFromTheMenuWhileTheButtonKeepsToTheTen) {
    const auto file = write("S.KLN", 50);
    openRecording(file);
    state.settings.selectedCurve = 9;
    AnalysisWindow* form = analyse();
    ASSERT_TRUE(waitFor([&] { return !form->loading(); }));
    auto entry = [&](int c) { return form->findChild<QAction*>(QStringLiteral("mnuCurve(%1)").arg(c)); };
    ASSERT_NE(entry(kVoltageUnbalanceCurve), nullptr);
    EXPECT_EQ(entry(kVoltageUnbalanceCurve)->text(), QStringLiteral("电压不平衡度"));
    EXPECT_EQ(entry(kCurrentUnbalanceCurve)->text(), QStringLiteral("电流不平衡度"));
    entry(kCurrentUnbalanceCurve)->trigger();
    EXPECT_EQ(state.shownCurve, kCurrentUnbalanceCurve);
    EXPECT_TRUE(form->cumulativeBox(kCurrentUnbalanceCurve)->isVisible());
    EXPECT_TRUE(form->segmentBox(kCurrentUnbalanceCurve)->isVisible());
    EXPECT_EQ(child<QGroupBox>(form, "Frame3")->title(), QStringLiteral("电流不平衡度累计曲线"));
    EXPECT_EQ(child<QLabel>(form, "Label4")->text(), QStringLiteral(" %"));
    EXPECT_EQ(state.curveScales[kCurrentUnbalanceCurve].bottom, 0);
    // The current unbalance scale runs from 0 to kUnbalanceScaleTop.
    EXPECT_EQ(state.curveScales[kCurrentUnbalanceCurve].top, kUnbalanceScaleTop); // as the README says
    EXPECT_TRUE(entry(kCurrentUnbalanceCurve)->isChecked());

    // 曲线选择 (the button) goes back to the first of the ten, and steps through the ten only.
    QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
    // From an unbalance curve, one press of the button goes to curve 0. Ten more presses stay
    // below kCycledCurveCount and end on 0 again.
    EXPECT_EQ(state.shownCurve, 0);
    for (int press = 1; press <= 10; ++press) {
        QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
        EXPECT_LT(state.shownCurve, kCycledCurveCount);
    }
    EXPECT_EQ(state.shownCurve, 0);
    entry(kVoltageUnbalanceCurve)->trigger();
    EXPECT_EQ(child<QGroupBox>(form, "Frame2")->title(), QStringLiteral("电压不平衡度分段曲线"));
    // The balanced fixture: both unbalances are 0, the extremes say so.
    EXPECT_EQ(state.loaded.derived.unbalanceMax[0], 0.0f);
    EXPECT_EQ(state.loaded.derived.unbalanceMax[1], 0.0f);
}

} // namespace
} // namespace keln
