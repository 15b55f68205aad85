#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "support/CommandStateText.h"
#include "support/TempDir.h"
#include "support/TextInk.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace keln {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : state(DataFolder(dir.path())), form(state, dialogs) {}

    QPushButton* button(const char* name) { return form.findChild<QPushButton*>(QLatin1String(name)); }
    QAction* action(const char* name) { return form.findChild<QAction*>(QLatin1String(name)); }

    static std::string states(const MainWindow& f) { return test::commandStateText(f); }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow form;
};

TEST_F(MainWindowTest, StartUpLayoutAndStates) {
    form.Load();
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("KELN　电动机经济运行测试仪 "));
    EXPECT_EQ(states(form), "EV EV EH DV D D D D E");
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(state.recordingPath, pathToUtf8(dir / "TEMP.KLX"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Keln.dat"));

    // Fixed places in twips (15 twips a pixel on the offscreen screen's 96 DPI).
    EXPECT_EQ(form.valueBox(5)->geometry(), QRect(232, 56, 65, 17));
    EXPECT_EQ(form.valueBox(14)->geometry(), QRect(344, 104, 25, 17));
    EXPECT_EQ(button("Command4")->geometry(), button("Command3")->geometry());
    EXPECT_EQ(button("Command1")->toolTip(), QStringLiteral("请先设置定时时间"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label1(12)"))->text(), QStringLiteral("流逝时间"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label2(10)"))->text(), QStringLiteral("C"));
    // The designed 2655 twips, and the wiring check's line below the buttons.
    EXPECT_EQ(form.centralWidget()->size(), QSize(510, 194));
    const QLineEdit* wiring = form.findChild<QLineEdit*>(QStringLiteral("wiringStatus"));
    ASSERT_NE(wiring, nullptr);
    EXPECT_EQ(wiring->geometry(), QRect(8, 169, 494, 17));
    EXPECT_EQ(wiring->text(), QString());

    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(form.valueBox(k)->texts(),
                  QStringList{k < 12 ? QStringLiteral(" 0.000") : QStringLiteral(" 0 ")});
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndAccessKeys) {
    QStringList captions;
    for (QAction* top : form.menuBar()->actions()) {
        captions << top->text();
        for (QAction* item : top->menu()->actions())
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(captions.join('|'),
              QStringLiteral(
                  "文件(&F)|打开(&O)|关闭(&C)|-|保存(&S)|另存为(&A)|-|最近打开的文件(&R)|-|退出(&X)|"
                  "分析(&T)|数据分析(&D)|测试汇总(&S)…|对比两个记录(&C)…|-|实时曲线(&L)|设置(&E)|选项(&L)|"
                  "电机参数(&J)|"
                  "帮助(&H)|帮助(&H)|-|关于(&A)"));
}

TEST_F(MainWindowTest, EveryStepOfTheStateTable) {
    // Each step starts from the start-up states (the stop button enabled but hidden), so
    // unchanged cells show start-up values.
    const std::pair<CommandStep, const char*> steps[] = {
        {CommandStep::StartUp, "EV EV EH DV D D D D E"},
        {CommandStep::TimedRunBegins, "DV DV DH DV D D D D E"},
        {CommandStep::TimedRunEnds, "EV EV EH EV E E D E E"},
        {CommandStep::ManualRunBegins, "DV DH EV DV D D D D E"},
        {CommandStep::StopPressed, "EV EV DH EV D D D D E"},
        {CommandStep::ManualRunEnds, "EV EV EH EV E E D E E"},
        {CommandStep::RunEndedByReceiveError, "EV EV EH DV D D D D E"},
        {CommandStep::OpenSucceeds, "DV DV DH EV E D E E E"},
        {CommandStep::Close, "EV EV EH DV D D D D E"},
        {CommandStep::SaveAsSucceeds, "DV EV EH EV E D E E D"},
        {CommandStep::SaveSucceeds, "EV EV DH EV E E D E E"},
    };
    for (const auto& [step, expected] : steps) {
        MainWindow fresh(state, dialogs);
        fresh.applyCommandStep(CommandStep::StartUp);
        fresh.applyCommandStep(step);
        EXPECT_EQ(states(fresh), expected) << static_cast<int>(step);
    }
    form.show();
    form.applyCommandStep(CommandStep::StartUp);
    // A manual run stopped: start button back, stop button hidden.
    form.applyCommandStep(CommandStep::ManualRunBegins);
    form.applyCommandStep(CommandStep::StopPressed);
    form.applyCommandStep(CommandStep::ManualRunEnds);
    EXPECT_EQ(states(form), "EV EV DH EV E E D E E");
}

TEST_F(MainWindowTest, F12WithoutModifiersEndsTheProgram) {
    form.show();
    QSignalSpy ended(&form, &MainWindow::ended);
    QTest::keyClick(button("Command1"), Qt::Key_F12, Qt::ShiftModifier);
    QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_F11);
    EXPECT_EQ(ended.count(), 0);
    button("Command1")->setFocus();
    QTest::keyClick(button("Command1"), Qt::Key_F12); // while a button has the focus
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindowTest, ExitCommandEndsTheProgram) {
    form.show();
    QSignalSpy ended(&form, &MainWindow::ended);
    action("mnuEXIT")->trigger();
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindowTest, RightClickPopsUpTheFileMenu) {
    form.Load();
    form.show();
    QTest::mouseClick(form.centralWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(form.fileMenu()->isVisible());
    QTest::mouseClick(form.valueBox(0), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseClick(form.findChild<QLabel*>(QStringLiteral("Label1(0)")), Qt::RightButton, {},
                      QPoint(5, 5));
    EXPECT_FALSE(form.fileMenu()->isVisible());
    QTest::mouseClick(form.centralWidget(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(form.fileMenu()->isVisible());
    // The popup is the menu bar's File menu itself, with its enabled items.
    QStringList enabled;
    for (QAction* a : form.fileMenu()->actions())
        if (!a->isSeparator() && a->isEnabled()) enabled << a->objectName();
    EXPECT_EQ(enabled, (QStringList{"mnuFileOpen", "mnuEXIT"}));
    form.fileMenu()->hide();
}

TEST_F(MainWindowTest, PaintShowsTheCurrentSample) {
    form.Load();
    form.show();
    state.run.currentSample = {10,          220, -1.8f,      -10,  219.6f, 3.794734f,
                           12345.6789f, 0,   0.8181818f, 6.6f, 1,      0.25f};
    state.run.elapsedTime = 3725.5f;
    form.Paint();
    const char* expected[15] = {" 10.000", " 220.000",   "- 1.800", " 10.000", " 219.600",
                                " 3.795",  " 12345.679", " 0.000",  " 0.818",  " 6.600",
                                " 1.000",  " 0.250",     " 1 ",     " 2 ",     " 5 "};
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(form.valueBox(k)->texts(), QStringList{QString::fromUtf8(expected[k])}) << k;

    form.clearReadout();
    EXPECT_TRUE(form.valueBox(0)->texts().isEmpty());
    form.hide();
    form.show(); // the window system asks for a repaint: the last sample again
    EXPECT_EQ(form.valueBox(2)->texts(), QStringList{QStringLiteral("- 1.800")});
}

// Five-digit values of a transformer-fed motor, and the widest text each box can get:
// the largest 32-bit real (negative where the box shows a sign) and the hours of the
// longest elapsed time the split can count.
TEST_F(MainWindowTest, EveryValueShowsWholeInItsBox) {
    form.Load();
    form.show();
    const float most = std::numeric_limits<float>::max();
    const struct {
        DerivedSample sample;
        float elapsedSeconds;
    } cases[] = {
        {{13096.172f, 58742.43f, -99999.999f, 13096.172f, 58742.43f, 99999.999f, 13096.172f, 58742.43f, 1,
          99999.999f, 99999.999f, 99999.999f},
         9999 * 3600.0f + 59 * 60 + 59},
        {{most, most, -most, most, most, most, most, most, most, most, most, most}, 2147483000.0f * 3600},
    };
    for (const auto& c : cases) {
        state.run.currentSample = c.sample;
        state.run.elapsedTime = c.elapsedSeconds;
        form.Paint();
        const ReadoutTexts expected = readoutTexts(c.sample, c.elapsedSeconds);
        for (int k = 0; k < 15; ++k) {
            SCOPED_TRACE(expected[k]);
            EXPECT_EQ(form.valueBox(k)->texts(), QStringList{QString::fromStdString(expected[k])});
            test::expectWholeTextInside(*form.valueBox(k));
        }
    }
    EXPECT_EQ(form.valueBox(2)->texts().front().size(), 45);
}

// The longest text the wiring check can show, far wider than the line in the window's
// font.
TEST_F(MainWindowTest, WiringFindingsShowWholeInRed) {
    form.Load();
    form.show();
    form.showWiringFindings(QStringLiteral("电流钳可能全部接反（或电动机处于发电状态）；"
                                           "第1路电压线可能未接；第2路电压线可能未接"));
    auto* wiring = form.findChild<QLineEdit*>(QStringLiteral("wiringStatus"));
    test::expectWholeTextInside(*wiring);
    const QImage image = wiring->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        }
    EXPECT_GT(red, 100);
}

TEST_F(MainWindowTest, RepaintAfterCloseShowsTheLastSampleAgain) {
    form.Load();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    state.run.currentSample = {10,          220, -1.8f,      -10,  219.6f, 3.794734f,
                           12345.6789f, 0,   0.8181818f, 6.6f, 1,      0.25f};
    state.run.elapsedTime = 3725.5f;
    form.Paint();
    QStringList shown;
    for (int k = 0; k < 15; ++k)
        shown << form.valueBox(k)->texts().join(QLatin1Char('|'));

    form.fileCommands().Close();
    QCoreApplication::processEvents(); // the cleared boxes reach the screen, and stay cleared
    for (int k = 0; k < 15; ++k)
        EXPECT_TRUE(form.valueBox(k)->texts().isEmpty()) << k;

    // The window system repaints one box (a window above it went away): all fifteen
    // show the last sample again.
    form.valueBox(4)->repaint();
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(form.valueBox(k)->texts().join(QLatin1Char('|')), shown[k]) << k;
}

TEST_F(MainWindowTest, DamagedSettingsFileIsReportedOnce) {
    std::ofstream(dir / "Keln.dat", std::ios::binary) << " 2\r\n x\r\n";
    form.Load();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("错误警告！！！"));
    EXPECT_TRUE(dialogs.shown()[0].text.contains(QStringLiteral("第 2、3、4、5、6、7、8、9 行")));
    EXPECT_EQ(state.settings.commPort, 2);
    EXPECT_EQ(state.settings.selectedCurve, 0);
}

} // namespace
} // namespace keln
