/*
 * Tests the analyst's tools of the analysis window: the two measuring cursors and their figures,
 * CSV export and the curve picture export. Each test writes a recording whose sample k draws k kW
 * over 3.6 s, so each sample adds its kW value in W·h. It then opens the recording through the
 * main window with a chosen curve and waits for the load to finish. Cursor measurements and
 * exports run in the background, so checks wait for `measuring()` or `exporting()` to go false.
 * `leftovers` shows which files a run left in the data folder.
 */
#include "analysis/CursorMeasurement.h"
#include "analysis/ui/AnalysisExport.h"
#include "analysis/ui/AnalysisWindow.h"
#include "analysis/ui/CursorOverlay.h"
#include "analysis/ui/CursorTool.h"
#include "app/AppState.h"
#include "curves/CurveTable.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "support/DecimalCommaLocale.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "tools/CliRun.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace keln {
namespace {

using test::waitFor;

// The analysis window on a recording of n samples over n × 3.6 s, so that a sample of
// P kW adds P W·h; sample k draws k kW unless told otherwise.
class AnalystToolsTest : public ::testing::Test {
protected:
    // The data folder comes from `dir`, so `dir` is declared before `state`, and `dialogs` before
    // `main`.
    AnalystToolsTest() : state(DataFolder(dir.path())), main(state, dialogs) {
        main.Load();
        main.show();
    }

    // Writes R.KLN with `n` samples and an empty trailer, opens it, selects `curve`, clicks 数据分析
    // and waits for the load. It returns the analysis window, which is null if none opened.
    AnalysisWindow* analyse(
        std::uint64_t n, int curve, std::function<RawFrame(std::uint64_t)> sampleAt = [](std::uint64_t k) {
            return test::balancedSample(100, static_cast<float>(k));
        }) {
        // n × 3.6 s makes each sample 3.6 s, a thousandth of an hour.
        const RecordingHeader h =
            test::exampleHeader(static_cast<float>(3.6 * static_cast<double>(n)), 36000);
        recording = dir / "R.KLN";
        EXPECT_TRUE(test::writeRecordingFile(recording, h, n, sampleAt, RecordingTrailer{}));
        EXPECT_TRUE(main.fileCommands().openFile(QString::fromStdString(pathToUtf8(recording))));
        // The settings hold the selected curve as a float.
        state.settings.selectedCurve = static_cast<float>(curve);
        QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
        AnalysisWindow* form = main.analysisWindow();
        EXPECT_TRUE(form && waitFor([&] { return !form->loading(); }));
        return form;
    }

    template <class T> T* child(AnalysisWindow* form, const char* name) {
        return form->findChild<T*>(QLatin1String(name));
    }
    QString figures(AnalysisWindow* form, int line) {
        return child<QLineEdit>(form, line == 0 ? "CursorFigures(0)" : "CursorFigures(1)")->text();
    }
    // Selects sample `k` the way the keyboard does: it types the number and clicks 查 询.
    void query(AnalysisWindow* form, int k) {
        child<QLineEdit>(form, "Text1")->setText(QString::number(k));
        QTest::mouseClick(child<QPushButton>(form, "Command3"), Qt::LeftButton);
    }
    // Files of the folder other than the recording and the settings.
    QStringList leftovers() {
        QStringList names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // The recording and the settings files are left out, so any temporary or partial
            // export file shows up here.
            if (name != "R.KLN" && name != "Keln.dat" && name != "keln.ini")
                names << QString::fromStdString(name);
        }
        names.sort();
        return names;
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow main;
    std::filesystem::path recording;
};

TEST_F(AnalystToolsTest, CursorsSetByMouseOrKeyboardMeasureTheSpan) {
    // Ten samples with curve 6 on view, the curve whose figures are in kW.
    AnalysisWindow* form = analyse(10, 6);
    ASSERT_NE(form, nullptr);
    CursorOverlay* overlay = form->cursors().overlay();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), form->cumulativeBox(6)->geometry());
    // The overlay pixel column of sample k, out of 10 samples.
    auto pixel = [&](std::uint64_t k) { return *overlay->pixelOf(cursorX(k, 10)); };

    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(pixel(3), 20));
    EXPECT_EQ(form->cursors().cursorA(), 3u);
    EXPECT_TRUE(figures(form, 0).contains(QStringLiteral("光标A：第 3 组")));
    // A plain click sets cursor A and a Shift-click sets cursor B.
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::ShiftModifier, QPoint(pixel(7), 20));
    EXPECT_EQ(form->cursors().cursorB(), 7u);
    ASSERT_TRUE(waitFor([&] { return !form->cursors().measuring(); }));
    const QString first = figures(form, 0), second = figures(form, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("第 3 - 7 组"))) << first.toStdString();
    // Samples 3 to 7 draw 3 to 7 kW, so the average is 25/5 = 5 kW. The expected energy of 22 W·h
    // equals 4 + 5 + 6 + 7.
    EXPECT_TRUE(first.contains(QStringLiteral("平均 5.000 kW"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("有功电量 22.000 W·h"))) << second.toStdString();

    // Both lines are drawn over the curve, in their own colours, down the whole box.
    const QImage shot = child<QGroupBox>(form, "Frame3")->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // Cursor A is drawn in dark blue and cursor B in green. Each must cover more than 80% of the
    // overlay's height in its column, measured in device pixels.
    for (const auto& [k, colour] : {std::pair{3, QColor(0, 0, 160)}, std::pair{7, QColor(0, 110, 0)}}) {
        const int x = static_cast<int>((overlay->x() + pixel(k)) * ratio);
        int hits = 0;
        for (int y = static_cast<int>(overlay->y() * ratio); y < (overlay->y() + overlay->height()) * ratio;
             ++y)
            hits += QColor(shot.pixel(x, y)) == colour;
        EXPECT_GT(hits, overlay->height() * ratio * 0.8) << k;
    }

    // Keyboard only: the selected sample through 查 询, then the menu entries.
    child<QAction>(form, "mnuCursorClear")->trigger();
    EXPECT_FALSE(form->cursors().cursorA() || form->cursors().cursorB());
    query(form, 7);
    // Setting A on sample 7 and B on sample 3 gives the same figures as A on 3 and B on 7.
    child<QAction>(form, "mnuCursorA")->trigger();
    query(form, 3);
    child<QAction>(form, "mnuCursorB")->trigger();
    ASSERT_TRUE(waitFor([&] { return !form->cursors().measuring(); }));
    EXPECT_EQ(figures(form, 0), first);
    EXPECT_EQ(figures(form, 1), second);

    // Another curve on view: its own quantity between the same cursors.
    QTest::mouseClick(child<QPushButton>(form, "Command4"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->cursors().measuring(); }));
    // The overlay moves onto the new curve's box. Curve 7 is not in kW, but the energy line stays
    // the same.
    EXPECT_EQ(overlay->geometry(), form->cumulativeBox(7)->geometry());
    EXPECT_FALSE(figures(form, 0).contains(QStringLiteral("kW")));
    EXPECT_EQ(figures(form, 1), second);

    // A new load takes the cursors away.
    QTest::mouseClick(child<QPushButton>(form, "Command2"), Qt::LeftButton);
    // Starting a new load clears both cursors at once.
    EXPECT_FALSE(form->cursors().cursorA() || form->cursors().cursorB());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// The largest currents a corrupt or transformer-fed recording can hold: the figures
// still show whole, in a smaller font, and as numbers.
TEST_F(AnalystToolsTest, WideFiguresShowWhole) {
    const float most = std::numeric_limits<float>::max();
    AnalysisWindow* form =
        analyse(4, 0, [most](std::uint64_t) { return RawFrame{most, 380, 1, most, 380, 1, most, 380, 1}; });
    ASSERT_NE(form, nullptr);
    form->cursors().setCursorA(1);
    form->cursors().setCursorB(4);
    ASSERT_TRUE(waitFor([&] { return !form->cursors().measuring(); }));
    auto* line = child<QLineEdit>(form, "CursorFigures(0)");
    const QString text = line->text();
    // The largest float is written out in full with three decimals, not in exponent notation.
    EXPECT_TRUE(text.contains(QStringLiteral("最大 340282346638528859811704183484516925440.000 A")))
        << text.toStdString();
    // The figure box uses a smaller font than the window, and the whole text still fits its width.
    EXPECT_LT(QFontInfo(line->font()).pixelSize(), QFontInfo(form->font()).pixelSize());
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(text), line->contentsRect().width());
}

TEST_F(AnalystToolsTest, CsvExportIsTheCommandLinesCsv) {
    AnalysisWindow* form = analyse(5000, 0, [](std::uint64_t k) {
        // Currents repeat every 97 samples in fractions of 7, and every fifth sample has a
        // negative power, so the CSV holds fractions and signs.
        return test::balancedSample(static_cast<float>(k % 97) / 7, k % 5 == 0 ? -1.5f : 6.25f);
    });
    ASSERT_NE(form, nullptr);
    // The command line's export of the same file is the expected text.
    const test::CliResult cli = test::runCli({"export", pathToUtf8(recording)});
    ASSERT_EQ(cli.status, 0) << cli.err;

    // Even under a locale that writes decimal commas, the window's CSV must match the command
    // line's byte for byte.
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active());
    const auto out = dir / "out.csv";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
    child<QAction>(form, "mnuExportCsv")->trigger();
    ASSERT_TRUE(form->exports().exporting());
    ASSERT_TRUE(waitFor([&] { return !form->exports().exporting(); }));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(test::readText(out), cli.out);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("out.csv")});
    // The file dialog was asked with its title set and the recording's folder as its starting
    // directory.
    const FileDialogRequest& asked = dialogs.shown().back().request;
    EXPECT_EQ(asked.title, QStringLiteral("导出数据(CSV)"));
    EXPECT_EQ(asked.directory, QString::fromStdString(pathToUtf8(dir.path())));
}

// Calls back when the watched widget is hidden.
class HideWatch : public QObject {
public:
    // Runs the callback at the first Hide event only, and never consumes the event.
    explicit HideWatch(std::function<void()> onHide) : m_onHide(std::move(onHide)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && m_onHide) {
            m_onHide();
            m_onHide = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_onHide;
};

// Cancelled or failed (a full disk), an export leaves no file of its own, and a file
// of the chosen name stays as it was.
TEST_F(AnalystToolsTest, CancelledOrFailedExportLeavesNothing) {
    AnalysisWindow* form = analyse(5000, 0);
    ASSERT_NE(form, nullptr);
    const auto out = dir / "out.csv";
    // A file of the chosen name that the export must leave as it was.
    std::ofstream(out) << "old";

    dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
    child<QAction>(form, "mnuExportCsv")->trigger();
    ASSERT_TRUE(form->exports().exporting());
    QProgressDialog* progress = form->exports().progressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->labelText(), QStringLiteral("正在导出数据…"));
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    cancel->click();
    // Cancel stops the export at once, with no message.
    EXPECT_FALSE(form->exports().exporting());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(test::readText(out), "old");
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("out.csv")});

#ifdef _WIN32
    GTEST_SKIP() << "the export onto a full disk: " << test::kNoFileSizeLimit;
#else
    // The message names the chosen file and the reason, and is not covered by the
    // progress dialog, which is gone before it.
    std::optional<qsizetype> messagesWhenProgressHid;
    {
        // Limits file writes to 16 KiB for this block, so the export's writes fail partway.
        test::FileSizeLimit full(16 * 1024);
        dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
        child<QAction>(form, "mnuExportCsv")->trigger();
        QProgressDialog* shown = form->exports().progressDialog();
        ASSERT_NE(shown, nullptr);
        // Shown explicitly so that its hiding produces a Hide event for the watch.
        shown->show();
        HideWatch watch([&] { messagesWhenProgressHid = dialogs.messages().size(); });
        shown->installEventFilter(&watch);
        ASSERT_TRUE(waitFor([&] { return !form->exports().exporting(); }));
    }
    ASSERT_EQ(dialogs.messages().size(), 1);
    // No message had been given yet when the progress dialog hid, so it was gone before the
    // message came.
    EXPECT_EQ(messagesWhenProgressHid, qsizetype(0));
    for (const char* part : {"原有的同名文件未改变", "out.csv", "文件超过了系统允许的大小"})
        EXPECT_TRUE(dialogs.messages()[0].contains(QString::fromUtf8(part)))
            << dialogs.messages()[0].toStdString();
    // The message names the chosen file, not the temporary file the export writes to.
    EXPECT_FALSE(dialogs.messages()[0].contains(QStringLiteral(".tmp")))
        << dialogs.messages()[0].toStdString();
    EXPECT_EQ(test::readText(out), "old");
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("out.csv")});
#endif
}

TEST_F(AnalystToolsTest, CurvePictureAsPngOrSvg) {
    // The power factor curve, with a scale of its own.
    AnalysisWindow* form = analyse(200, kPowerFactorCurve); // a scale of its own, whatever the extremes
    ASSERT_NE(form, nullptr);
    const auto png = dir / "curve.png", svg = dir / "curve.svg";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(png)));
    child<QAction>(form, "mnuExportPicture")->trigger();
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(svg)));
    child<QAction>(form, "mnuExportPicture")->trigger();
    EXPECT_TRUE(dialogs.messages().isEmpty());

    const QImage image(QString::fromStdString(pathToUtf8(png)));
    ASSERT_FALSE(image.isNull());
    // The PNG has the export's picture size in device pixels.
    EXPECT_EQ(image.size(), form->exports().pictureSize() * form->devicePixelRatio());
    // The red curve is in the picture.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 100);

    const std::string text = test::readText(svg);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // The SVG contains the titles of both the cumulative and the segment curve.
    for (const char* title : {"功率因数累计曲线", "功率因数分段曲线"})
        EXPECT_NE(text.find(title), std::string::npos) << title;
}

} // namespace
} // namespace keln
