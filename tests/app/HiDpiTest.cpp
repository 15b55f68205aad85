#include "app/AppState.h"
#include "app/Form1.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "support/LayoutChecks.h"
#include "support/TempDir.h"
#include "support/TextInk.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>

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
    Form1 form;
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

} // namespace
} // namespace keln
