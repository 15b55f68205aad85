#include "analysis/ui/AnalysisExport.h"
#include "analysis/ui/AnalysisWindow.h"
#include "analysis/ui/CursorOverlay.h"
#include "analysis/ui/CursorTool.h"
#include "app/AppState.h"
#include "curves/CurveStretch.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "report/ui/PrintDialog.h"
#include "support/EventWait.h"
#include "support/PdfText.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "tools/CliRun.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace keln {
namespace {

using test::waitFor;

// The analysis window on an hour of 3600 samples, a sample a second: a current of
// 10 A with a spike of 50 A at every 500th sample.
class StretchViewTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSamples = 3600;
    StretchViewTest() : state(DataFolder(dir.path())), main(state, dialogs) {
        main.Load();
        main.show();
        const RecordingHeader h = test::exampleHeader(static_cast<float>(kSamples), 36000);
        RecordingTrailer t;
        t.maxima.fill(50);
        t.minima.fill(10);
        const auto recording = dir / "R.KLN";
        EXPECT_TRUE(test::writeRecordingFile(
            recording, h, kSamples,
            [](std::uint64_t k) { return test::balancedSample(k % 500 == 0 ? 50.0f : 10.0f, 5); }, t));
        EXPECT_TRUE(main.fileCommands().openFile(QString::fromStdString(pathToUtf8(recording))));
        state.settings.selectedCurve = 0;
        QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        form = main.analysisWindow();
        EXPECT_TRUE(form && waitFor([&] { return !form->loading(); }));
        overlay = form->cursors().overlay();
    }

    template <class T> T* child(const char* name) { return form->findChild<T*>(QLatin1String(name)); }
    QString text(const char* label) { return child<QLabel>(label)->text(); }
    int pixelAt(double u) { return *overlay->pixelOf(stretchX(form->stretch(), u)); }
    void drag(int from, int to, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers held = {}) {
        QTest::mousePress(overlay, button, held, QPoint(from, 20));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(overlay, QPoint(from + (to - from) * step / 4, 20));
        QTest::mouseRelease(overlay, button, held, QPoint(to, 20));
    }
    void wheel(int x, int steps) {
        QWheelEvent event(QPointF(x, 20), overlay->mapToGlobal(QPointF(x, 20)), QPoint(),
                          QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(overlay, &event);
    }
    // The red pixels of each column of the box on view.
    std::vector<int> redColumns() {
        const QImage image = form->cumulativeBox(0)->image();
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                red += QColor(image.pixel(x, y)) == QColor(Qt::red);
            columns.push_back(red);
        }
        return columns;
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow main;
    AnalysisWindow* form = nullptr;
    CursorOverlay* overlay = nullptr;
};

TEST_F(StretchViewTest, BandWheelKeysAndBackWalkTheStretches) {
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->stretch(), wholeRun(kSamples));
    EXPECT_EQ(text("StretchLine"), QStringLiteral("显示 0:00:00.0 至 1:00:00.0（全程）"));
    EXPECT_EQ(text("Label3"), QStringLiteral("分"));

    // A band from minute 10 to minute 20: the box shows that stretch, labelled in minutes.
    drag(pixelAt(600), pixelAt(1200));
    const CurveStretch band = form->stretch();
    EXPECT_NEAR(band.from, 600, 12);
    EXPECT_NEAR(band.to, 1200, 12);
    EXPECT_TRUE(text("StretchLine").startsWith(QStringLiteral("显示 0:1")))
        << text("StretchLine").toStdString();
    EXPECT_EQ(text("Label3"), QStringLiteral("分"));
    EXPECT_EQ(text("Label7(1)").toDouble() - text("Label7(0)").toDouble(), 1); // a line a minute
    // The spike at sample 1000 stands where the stretch puts it, not where the whole run had it.
    const std::vector<int> red = redColumns();
    const auto spike = std::max_element(red.begin(), red.end()) - red.begin();
    const double ratio = form->cumulativeBox(0)->image().devicePixelRatio();
    EXPECT_NEAR(spike / ratio, pixelAt(1000), 2);

    // Wheel in at the spike: it stays under the pointer.
    wheel(pixelAt(1000), 2);
    EXPECT_LT(form->stretch().to - form->stretch().from, (band.to - band.from) * 0.7);
    EXPECT_NEAR(stretchX(form->stretch(), 1000), stretchX(band, 1000), 30);

    // The keys of the focused box.
    overlay->activateWindow();
    overlay->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == overlay; }));
    const CurveStretch wheeled = form->stretch();
    QTest::keyClick(overlay, Qt::Key_Minus);
    EXPECT_NEAR(form->stretch().to - form->stretch().from, 2 * (wheeled.to - wheeled.from), 1e-6);
    const CurveStretch out = form->stretch();
    QTest::keyClick(overlay, Qt::Key_Right);
    EXPECT_NEAR(form->stretch().from, out.from + (out.to - out.from) / 4, 1e-6);
    QTest::keyClick(overlay, Qt::Key_Backspace);
    QTest::keyClick(overlay, Qt::Key_Backspace);
    EXPECT_EQ(form->stretch(), wheeled);
    QTest::keyClick(overlay, Qt::Key_Backspace);
    EXPECT_EQ(form->stretch(), band);
    QTest::keyClick(overlay, Qt::Key_Home);
    EXPECT_EQ(form->stretch(), wholeRun(kSamples));
    QTest::keyClick(overlay, Qt::Key_Plus);
    EXPECT_EQ(form->stretch(), (CurveStretch{900, 2700}));
    // ← in the sample number box edits it and leaves the stretch alone.
    child<QLineEdit>("Text1")->setFocus();
    QTest::keyClick(child<QLineEdit>("Text1"), Qt::Key_Left);
    EXPECT_EQ(form->stretch(), (CurveStretch{900, 2700}));
    // From the menu too.
    child<QAction>("mnuWholeRun")->trigger();
    EXPECT_EQ(form->stretch(), wholeRun(kSamples));
}

TEST_F(StretchViewTest, CursorsPanCurvesAndQueriesFollowTheStretch) {
    ASSERT_NE(form, nullptr);
    form->showStretch({1000, 2000});
    // A click sets A at the sample under it in the stretch; Shift+click B.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(pixelAt(1250), 20));
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::ShiftModifier, QPoint(pixelAt(1500), 20));
    ASSERT_TRUE(form->cursors().cursorA() && form->cursors().cursorB());
    EXPECT_NEAR(static_cast<double>(*form->cursors().cursorA()), 1250, 3);
    EXPECT_NEAR(static_cast<double>(*form->cursors().cursorB()), 1500, 3);
    EXPECT_EQ(form->stretch(), (CurveStretch{1000, 2000})); // clicks do not zoom
    child<QAction>("mnuZoomCursors")->trigger();
    EXPECT_EQ(form->stretch(), (CurveStretch{static_cast<double>(*form->cursors().cursorA()),
                                             static_cast<double>(*form->cursors().cursorB())}));

    // Ctrl+drag to the left moves on to later samples; so does the middle button.
    const CurveStretch before = form->stretch();
    drag(300, 200, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_GT(form->stretch().from, before.from);
    EXPECT_NEAR(form->stretch().to - form->stretch().from, before.to - before.from, 1e-6);
    const CurveStretch panned = form->stretch();
    drag(200, 300, Qt::MiddleButton);
    EXPECT_NEAR(form->stretch().from, before.from, 1e-6);
    EXPECT_NE(panned, before);

    // The next curve keeps the stretch, and its labels name it.
    const QString line = text("StretchLine");
    QTest::mouseClick(child<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_EQ(text("StretchLine"), line);
    EXPECT_EQ(form->stretch(), before);

    // A double-click queries the sample under the pointer, and leaves the cursors where
    // they were: its first click is taken back.
    const auto cursorA = form->cursors().cursorA();
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(pixelAt(1400), 20));
    EXPECT_NEAR(child<QLineEdit>("Text1")->text().toDouble(), 1400, 2);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(form->cursors().cursorA(), cursorA);
    form->cursors().clearCursors();
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(pixelAt(1300), 20));
    EXPECT_FALSE(form->cursors().cursorA());
    // A single click still sets A at once.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(pixelAt(1300), 20));
    EXPECT_NEAR(static_cast<double>(form->cursors().cursorA().value_or(0)), 1300, 2);
}

TEST_F(StretchViewTest, FittedScaleFollowsTheStretch) {
    ASSERT_NE(form, nullptr);
    // The whole run's scale reaches over the spikes of 50 A.
    EXPECT_EQ(text("Label5(0)"), QStringLiteral("10"));
    form->showStretch({10, 400}); // no spike: 10 A throughout
    EXPECT_EQ(text("Label5(0)"), QStringLiteral("10"));
    child<QAction>("mnuFitScale")->trigger();
    ASSERT_TRUE(form->fitScale());
    // 10 A alone: the unit scale from 10 in steps of 0.2.
    EXPECT_EQ(text("Label5(1)"), QStringLiteral("10.2"));
    const std::vector<int> red = redColumns();
    EXPECT_GT(*std::max_element(red.begin(), red.end()), 0); // the flat line lies inside the fitted box
    child<QAction>("mnuFitScale")->trigger();
    EXPECT_FALSE(form->fitScale());
    EXPECT_EQ(text("Label5(1)"), QStringLiteral("20"));
}

TEST_F(StretchViewTest, CsvOfTheStretchOrTheCursorsHoldsTheirRowsOfTheWholeExport) {
    ASSERT_NE(form, nullptr);
    auto exported = [&](const char* entry, const char* name) {
        const auto out = dir / name;
        dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
        child<QAction>(entry)->trigger();
        EXPECT_TRUE(waitFor([&] { return !form->exports().exporting(); }));
        return test::splitOn(test::readText(out), '\n');
    };
    const std::vector<std::string> whole = exported("mnuExportCsv", "whole.csv");
    ASSERT_GE(whole.size(), kSamples + 1);

    form->showStretch({1000.5, 1010});
    const std::vector<std::string> stretch = exported("mnuExportStretchCsv", "stretch.csv");
    // The header, then samples 1001..1010 as the whole export has them.
    std::vector<std::string> want = {whole[0]};
    for (std::size_t k = 1001; k <= 1010; ++k)
        want.push_back(whole[k]);
    EXPECT_EQ(stretch, want);

    // Without both cursors the entry says what is missing and writes nothing.
    child<QAction>("mnuExportCursorCsv")->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("光标B")));
    EXPECT_FALSE(form->exports().exporting());
    form->cursors().setCursorA(2000);
    form->cursors().setCursorB(1990);
    const std::vector<std::string> cursors = exported("mnuExportCursorCsv", "cursors.csv");
    ASSERT_EQ(cursors.size(), 12u); // the header and samples 1990..2000
    EXPECT_EQ(cursors[1], whole[1990]);
    EXPECT_EQ(cursors[11], whole[2000]);
}

// The print dialog opened on a zoomed view lists the stretch's samples by default and
// prints the curve page of the stretch on view when printing starts.
TEST_F(StretchViewTest, ThePrintDialogPrintsTheStretchOnView) {
    ASSERT_NE(form, nullptr);
    form->showStretch({900.5, 1800.25});
    form->showPrintDialog();
    auto* print = form->findChild<PrintDialog*>();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QStringLiteral("901"));
    EXPECT_EQ(print->findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("1800"));
    ASSERT_TRUE(print->request().stretch);
    EXPECT_EQ(print->request().stretch->shown, form->stretch());
    EXPECT_EQ(print->request().stretch->samples, (SampleRange{901, 1800}));
    form->showStretch(wholeRun(kSamples));
    EXPECT_FALSE(print->request().stretch);

    form->showStretch({1100, 1400});
    print->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
    const auto pdf = dir / "stretch.pdf";
    dialogs.answerFileName(QString::fromStdString(pdf.string()));
    QTest::mouseClick(print->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    const std::string text = test::pdfText(pdf);
    EXPECT_NE(text.find("显示 0:18:20.0 至 0:23:20.0"), std::string::npos) << text;
    // No spike lies in it: the current's largest is the stretch's 10 A, not the run's 50 A.
    EXPECT_NE(text.find("10.000"), std::string::npos) << text;
    EXPECT_EQ(text.find("50.000"), std::string::npos) << text;
}

} // namespace
} // namespace keln
