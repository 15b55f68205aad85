#include "analysis/ui/AnalysisWindow.h"
#include "analysis/ui/EconomicWindow.h"
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "support/EconomicFixture.h"
#include "support/EventWait.h"
#include "support/LayoutChecks.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace keln {
namespace {

// On a screen of 640 × 512 at twice the size the window fits, and its picture is drawn at
// the screen's pixels.
TEST(EconomicWindowHiDpiTest, FitsTheScreenAndDrawsAtItsPixels) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    ScriptedDialogs dialogs;
    test::writeRecording(dir / "run.KLN", test::kEconomicMotor, test::economicSamples(), 36);
    state.recordingPath = pathToUtf8(dir / "run.KLN");
    AnalysisWindow analysis(state, dialogs);
    analysis.Load();
    analysis.show();
    analysis.startLoad();
    test::waitFor([&] { return !analysis.loading(); });
    ASSERT_FALSE(analysis.loading());
    analysis.findChild<QAction*>(QStringLiteral("mnuEco"))->trigger();
    auto* window = analysis.findChild<EconomicWindow*>(QStringLiteral("EconomicWindow"));
    ASSERT_NE(window, nullptr);
    test::expectOnScreen(*window);
    PictureBox* chart = window->chart();
    const QImage image = chart->image();
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.size(), chart->size() * 2);
    EXPECT_TRUE(chart->texts().contains(QStringLiteral("经济运行区 42.9 %")));
}

} // namespace
} // namespace keln
