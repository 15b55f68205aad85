#include "report/ui/ReportOutput.h"

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "app/StateLoad.h"
#include "platform/qt/Dialogs.h"
#include "report/ReportJob.h"
#include "report/ReportPage.h"
#include "report/ui/PrintDialog.h"
#include "support/PdfText.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

namespace keln {
namespace {

enum class Trailer { Usable, Missing, NotFinite };

// n samples of a motor stepping between idling and two loads, with one spike.
std::filesystem::path writeRecording(const test::TempDir& dir, std::uint64_t n, Trailer trailer) {
    const auto path = dir / "风机.KLN";
    const RecordingHeader h = test::exampleHeader(static_cast<float>(n) / 29.0f, 3600);
    RecordingTrailer t = test::wideTrailer();
    if (trailer == Trailer::NotFinite) {
        t.maxima.fill(std::numeric_limits<float>::quiet_NaN());
        t.minima = t.maxima;
    }
    const bool written = test::writeRecordingFile(
        path, h, n,
        [](std::uint64_t k) {
            const float power = k % 97 < 10 ? 0.3f : k % 2 ? 4.5f : 6.5f;
            return test::balancedSample(k == 333 ? 40.0f : 4 + power * 1.6f, power);
        },
        trailer == Trailer::Missing ? std::nullopt : std::optional<RecordingTrailer>(t));
    EXPECT_TRUE(written);
    return path;
}

ReportRequest everyDocument() {
    ReportRequest r;
    r.curvePage = r.economicPage = r.listing = true;
    r.economicSettings.reactiveEquivalent = 0.05;
    r.firstText = "1";
    r.lastText = "700";
    r.organisation = "东方水泵厂";
    r.date = {"2024", "3", "5", "9", "7"};
    return r;
}

std::string reportText(ReportJob& job, const std::filesystem::path& pdf) {
    std::string error;
    EXPECT_TRUE(job.prepare(error)) << error;
    QString reason;
    EXPECT_TRUE(writeReportPdf(job, QString::fromStdString(pdf.string()), reason)) << reason.toStdString();
    return test::pdfText(pdf);
}

// keln-cli report evaluates the recording in the pass that draws the curve page; what it
// prints must be what the print dialog prints after the analysis window's load, for
// recordings with usable, missing and unusable closing records, and for the documents
// alone (the economic page or the listing without a curve page before it).
TEST(ReportOutputTest, AReportWithoutAWindowPrintsWhatTheWindowsLoadPrints) {
    struct Case {
        Trailer trailer;
        bool curvePage, economicPage, listing;
        bool stretch = false;
    };
    for (const Case c :
         {Case{Trailer::Usable, true, true, true}, Case{Trailer::Missing, true, true, true},
          Case{Trailer::NotFinite, true, false, false}, Case{Trailer::Usable, false, true, false},
          Case{Trailer::Missing, false, false, true}, Case{Trailer::Usable, true, true, false, true},
          Case{Trailer::Missing, true, false, true, true}}) {
        SCOPED_TRACE(c.stretch * 10000 + static_cast<int>(c.trailer) * 1000 + c.curvePage * 100 +
                     c.economicPage * 10 + c.listing);
        test::TempDir dir;
        const auto recording = writeRecording(dir, 3000, c.trailer);
        ReportRequest request = everyDocument();
        request.curvePage = c.curvePage;
        request.economicPage = c.economicPage;
        request.listing = c.listing;
        // A stretch between samples, with the spike at sample 333 in it.
        if (c.stretch) request.stretch = reportStretchOf(CurveStretch{300.5, 1200.25}, 3000);

        AppState loaded{DataFolder(dir.path())};
        loaded.recordingPath = pathToUtf8(recording);
        std::string error;
        ASSERT_TRUE(loadIntoState(loaded, error)) << error;
        ReportJob afterLoad(loaded, request);
        const std::string expected = reportText(afterLoad, dir / "a.pdf");

        AppState fresh{DataFolder(dir.path())};
        fresh.recordingPath = pathToUtf8(recording);
        fresh.settings.ctRed = fresh.settings.ctBlue = fresh.settings.ctYellow = 1;
                ReportJob withoutWindow(fresh, request);
        withoutWindow.loadWhilePrinting();
        const std::string got = reportText(withoutWindow, dir / "b.pdf");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(expected.find("显示 0:") != std::string::npos, c.stretch && c.curvePage);
        EXPECT_EQ(withoutWindow.trailerUnusable(), c.trailer == Trailer::NotFinite);
    }
}

// The progress is told every sample the documents evaluate; cancelled, the PDF is not
// written (an older file of the name stays) and the job says it was cancelled.
TEST(ReportOutputTest, ProgressCountsTheSamplesAndCancellingWritesNothing) {
    test::TempDir dir;
    const auto recording = writeRecording(dir, 3000, Trailer::Usable);
    AppState state{DataFolder(dir.path())};
    state.recordingPath = pathToUtf8(recording);
    std::string error;
    ASSERT_TRUE(loadIntoState(state, error)) << error;
    const auto pdf = dir / "report.pdf";

    ReportJob job(state, everyDocument());
    ASSERT_TRUE(job.prepare(error)) << error;
    EXPECT_EQ(job.samplesToEvaluate(), 3000u + 700u);
    std::uint64_t told = 0;
    job.setProgress([&](std::uint64_t samples) {
        told += samples;
        return true;
    });
    QString reason;
    ASSERT_TRUE(writeReportPdf(job, QString::fromStdString(pdf.string()), reason)) << reason.toStdString();
    // Told in steps: all but the last partial step.
    EXPECT_LE(told, job.samplesToEvaluate());
    EXPECT_GT(told + ReportRecording::kProgressSamples * 2, job.samplesToEvaluate());
    EXPECT_FALSE(job.cancelled());
    const auto written = std::filesystem::file_size(pdf);

    ReportJob cancelled(state, everyDocument());
    ASSERT_TRUE(cancelled.prepare(error)) << error;
    int calls = 0;
    cancelled.setProgress([&](std::uint64_t) { return ++calls < 3; });
    EXPECT_FALSE(writeReportPdf(cancelled, QString::fromStdString(pdf.string()), reason));
    EXPECT_TRUE(cancelled.cancelled());
    EXPECT_TRUE(reason.contains(QString::fromUtf8(kReportCancelled))) << reason.toStdString();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(std::filesystem::file_size(pdf), written);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension(), entry.path() == pdf ? ".pdf" : ".KLN") << entry.path();
}

// 取消 in the progress of a long listing: nothing printed, no message, the dialog open.
TEST(ReportOutputTest, TheProgressDialogsCancelStopsPrintingWithoutAMessage) {
    test::TempDir dir;
    const auto recording = writeRecording(dir, 40000, Trailer::Usable);
    AppState state{DataFolder(dir.path())};
    state.recordingPath = pathToUtf8(recording);
    std::string error;
    ASSERT_TRUE(loadIntoState(state, error)) << error;
    ScriptedDialogs dialogs;
    int jobs = 0;
    PrintDialog form(state, dialogs);
    form.setPrintJobSource([&]() -> PrintJobFactory {
        return [&] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(
                QString::fromStdString((dir / ("job" + std::to_string(++jobs) + ".pdf")).string()));
            return printer;
        };
    });
    form.Load();
    form.show();
    auto* check2 = form.findChild<QCheckBox*>(QStringLiteral("Check2"));
    QTest::mouseClick(check2, Qt::LeftButton, {}, QPoint(6, check2->height() / 2));
    ASSERT_TRUE(check2->isChecked());
    bool sawProgress = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("ReportProgress"))) {
            sawProgress = true;
            EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
            progress->cancel();
        }
    });
    cancel.start(1);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    cancel.stop();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("\n").toStdString();
    EXPECT_TRUE(form.isVisible());
    // The listing's job was withdrawn from the printer (a PDF printer leaves what it had
    // written): it never reached its end.
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(test::pdfText(dir / "job1.pdf").find("END"), std::string::npos);
}

} // namespace
} // namespace keln
