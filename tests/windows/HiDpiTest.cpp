#include "analysis/CursorMeasurement.h"
#include "analysis/ui/AnalysisExport.h"
#include "analysis/ui/AnalysisWindow.h"
#include "analysis/ui/CursorOverlay.h"
#include "analysis/ui/CursorTool.h"
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "support/EventWait.h"
#include "support/LayoutChecks.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "support/TextInk.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace keln {
namespace {

class HiDpiTest : public ::testing::Test {
protected:
    HiDpiTest() : state(DataFolder(dir.path())), form(state, dialogs) {
        form.Load();
        form.show();
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow form;
};

TEST_F(HiDpiTest, TheScreenIsTwiceTheSize) {
    const QScreen* screen = QApplication::primaryScreen();
    EXPECT_EQ(screen->devicePixelRatio(), 2);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 640, 512));
}

// The boxes are drawn at the screen's pixels, not at half of them and scaled up.
TEST_F(HiDpiTest, ValueBoxesAreDrawnAtTheDevicePixelRatio) {
    state.currentSample.fill(13096.172f);
    state.currentSample[2] = -std::numeric_limits<float>::max();
    form.Paint();
    for (int k : {0, 2, 12}) {
        PictureBox* box = form.valueBox(k);
        const QImage image = box->image();
        EXPECT_EQ(image.devicePixelRatio(), 2);
        EXPECT_EQ(image.size(), box->size() * 2);
        test::expectWholeTextInside(*box);
    }
}

TEST_F(HiDpiTest, WiringFindingsShowWhole) {
    form.showWiringFindings(QStringLiteral("电流钳可能全部接反（或电动机处于发电状态）；"
                                           "第1路电压线可能未接；第2路电压线可能未接"));
    test::expectWholeTextInside(*form.findChild<QLineEdit*>(QStringLiteral("wiringStatus")));
}

TEST_F(HiDpiTest, EveryWindowStaysOnTheScreen) {
    test::expectOnScreen(form);
    for (const char* menu : {"mnuLJtime", "mnuMOTO", "mnuHE"})
        form.findChild<QAction*>(QLatin1String(menu))->trigger();
    for (const char* name : {"Form2", "Form5", "Form7"}) {
        const QWidget* window = form.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(window, nullptr) << name;
        test::expectOnScreen(*window);
    }
    form.findChild<QAction*>(QStringLiteral("mnuABOUT"))->trigger();
    const QWidget* about = form.findChild<QWidget*>(QStringLiteral("Form4"));
    ASSERT_NE(about, nullptr);
    test::expectOnScreen(*about);
}

// Clicks land on the sample under the mouse, and the exported picture has the screen's
// pixels, cursors included, at twice the size.
TEST_F(HiDpiTest, CursorsAndCurvePictureAtTwiceTheSize) {
    const auto recording = dir / "R.KLN";
    std::vector<RawFrame> samples;
    for (int k = 1; k <= 10; ++k)
        samples.push_back(test::balancedSample(100, static_cast<float>(k)));
    test::writeRecording(recording, test::exampleMotor(), samples, 36);
    ASSERT_TRUE(form.fileCommands().openFile(QString::fromStdString(pathToUtf8(recording))));
    form.openAnalysis(true);
    AnalysisWindow* analysis = form.analysisWindow();
    ASSERT_NE(analysis, nullptr);
    test::waitFor([&] { return !(analysis->loading() || analysis->cursors().measuring()); });
    ASSERT_FALSE(analysis->loading());

    CursorOverlay* overlay = analysis->cursors().overlay();
    const int a = *overlay->pixelOf(cursorX(3, 10)), b = *overlay->pixelOf(cursorX(7, 10));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(a, 10));
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::ShiftModifier, QPoint(b, 10));
    EXPECT_EQ(analysis->cursors().cursorA(), 3u);
    EXPECT_EQ(analysis->cursors().cursorB(), 7u);

    const auto png = dir / "curve.png";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(png)));
    analysis->findChild<QAction*>(QStringLiteral("mnuExportPicture"))->trigger();
    const QImage image(QString::fromStdString(pathToUtf8(png)));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), analysis->exports().pictureSize() * 2);
    // Cursor A's line, one device pixel wide, down the cumulative box.
    const QPoint boxTop =
        overlay->mapTo(analysis->findChild<QWidget*>(QStringLiteral("Frame3")), QPoint(a, 0));
    const int frameTop = analysis->exports().pictureSize().height() -
                         analysis->findChild<QWidget*>(QStringLiteral("Frame3"))->height();
    int blue = 0;
    for (int y = (frameTop + boxTop.y()) * 2; y < (frameTop + boxTop.y() + overlay->height()) * 2; ++y)
        blue += QColor(image.pixel(boxTop.x() * 2, y)) == QColor(0, 0, 160);
    EXPECT_GT(blue, overlay->height() * 2 * 8 / 10);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace
} // namespace keln
