/*
 * Opens the survey window on a folder holding two recordings, one in a subfolder and one whose
 * motor has no rated current. It waits for the survey to finish, then checks that the window lies
 * on the screen and that its table's columns fit.
 */
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "support/EventWait.h"
#include "support/ExampleRecording.h"
#include "support/LayoutChecks.h"
#include "support/MotorLibraryFixture.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "survey/ui/SurveyColumnsCheck.h"
#include "survey/ui/SurveyWindow.h"
#include "windows/MainWindow.h"

#include <QTableView>

#include <gtest/gtest.h>

namespace keln {
namespace {

// At twice the size the screen has 640 pixels across: the window opens on it and its
// columns still fit, the figures whole.
TEST(SurveyWindowHiDpiTest, ColumnsFitTheWindowAsItOpens) {
    test::TempDir dir;
    const std::filesystem::path plant = dir / "plant";
    std::filesystem::create_directories(plant / "hall 2");
    test::writeMotorLibrary(dir.path(), test::adviceTestLibrary());
    const std::vector<RawFrame> samples(100, test::balancedSample(8, 4));
    test::writeRecording(plant / "hall 2" / "a.KLN", test::adviceTestMotor(), samples, 100);
    MotorParameters noData = test::adviceTestMotor();
    noData.ratedCurrent = 0;
    // A rated current of zero leaves this motor without usable data, so its row carries a note
    // instead of figures.
    test::writeRecording(plant / "c.KLN", noData, samples, 100);

    AppState state{DataFolder(dir.path())};
    ScriptedDialogs dialogs;
    MainWindow form{state, dialogs};
    form.Load();
    // The main window is shown first, so that the survey window opens as it would for a user.
    form.show();
    SurveyWindow* w = form.showSurvey();
    w->survey(QString::fromStdString(pathToUtf8(plant)));
    ASSERT_TRUE(test::waitFor([w] { return !w->running(); }));
    // Both recordings must have rows, including the one without motor data.
    ASSERT_EQ(w->table()->model()->rowCount(), 2);
    test::expectOnScreen(*w);
    test::expectColumnsFitTheTable(*w->table());
}

} // namespace
} // namespace keln
