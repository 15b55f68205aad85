/*
 * Drives the print dialog through its boxes and buttons against a 70-record recording evaluated in
 * SetUp, with print jobs captured as numbered PDF files in a temporary folder. Each test opens a
 * fresh dialog through open(), ticks the curve, listing and evaluation boxes and edits the range
 * or header fields. It then presses close, print, PDF output or preview and checks the messages
 * shown, the job count, the text and page count of the written PDFs, and whether the dialog
 * deleted itself. The last test opens the dialog from the analysis window's menu instead.
 */
#include "report/ui/PrintDialog.h"

#include "analysis/ui/AnalysisWindow.h"
#include "app/AppState.h"
#include "motor/EconomicSettingsFile.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Twips.h"
#include "report/ui/PrintDialogFixture.h"
#include "support/EventWait.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace keln {
namespace {

// Each test gets its own folder, its own evaluated recording, one scripted dialog service and one
// job counter.
class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base name 水泵 comes back as the suggested 水泵.pdf in the no-printer test. Record k's
        // first sample value cycles from 10 through 14. The modification time fills the dialog's
        // date fields as 2004, 5, 9, 8, 3.
        recording = dir / "水泵.KLN";
        // Last modified at 08:03 on 9 May 2004.
        ASSERT_NO_FATAL_FAILURE(test::writeEvaluatedRecording(
            state, recording, 600, 70,
            [](std::uint64_t k) { return test::balancedSample(10 + static_cast<float>(k % 5), 6); },
            QDateTime(QDate(2004, 5, 9), QTime(8, 3))));
    }

    // A dialog as the analysis window opens it; its print jobs go to PDF files job1.pdf,
    // job2.pdf, ... of the test's folder, or nowhere when printers is false.
    PrintDialog* open(bool printers = true) {
        // The dialog is allocated with new and has no parent, so tests either let it delete itself
        // on closing or delete it themselves.
        auto* form = new PrintDialog(state, dialogs);
        // The dialog calls this source to get a factory. An empty factory makes the dialog behave
        // as if no printer were installed, which leads to the PDF offer.
        test::openPrintDialog(*form, [this, printers]() -> PrintJobFactory {
            if (!printers) return {};
            // Each job increments jobs before its file is named, so the first job writes job1.pdf
            // and jobs ends as the number of jobs made.
            return [this] {
                auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(
                    QString::fromStdString((dir / ("job" + std::to_string(++jobs) + ".pdf")).string()));
                return printer;
            };
        });
        return form;
    }
    // Looks a child up by the object name the dialog gives it.
    template <class T> T* child(QWidget* form, const char* name) {
        return form->findChild<T*>(QLatin1String(name));
    }
    // A click on the box's indicator, where the user ticks it.
    void tick(QWidget* form, const char* box) {
        auto* check = child<QCheckBox>(form, box);
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    }
    void click(QWidget* form, const char* button) {
        QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    }

    // This is declared before state, which is built from its path, so the folder exists first.
    test::TempDir dir;
    std::filesystem::path recording;
    AppState state{DataFolder(dir.path())};
    // It records every message and file dialog shown, and answers file dialogs as answerFileName
    // sets.
    ScriptedDialogs dialogs;
    // This is the number of print jobs the factory has made. Tests read it to show that nothing,
    // or exactly two jobs, were printed.
    int jobs = 0;
};

TEST_F(PrintDialogTest, DefaultsOnEveryOpeningAndTheRangeFollowsTheDataBox) {
    // There are two openings in a row. The second must show the same defaults, so the company name
    // typed during the first is not kept.
    for (int opening = 0; opening < 2; ++opening) {
        PrintDialog* form = open();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("打印设置"));
        EXPECT_EQ(child<QLineEdit>(form, "Text3")->text(), QStringLiteral("×××公司"));
        EXPECT_EQ(child<QLineEdit>(form, "Text4")->text(), QStringLiteral("设001-001"));
        // These date fields come from the recording's modification time set in SetUp.
        const QStringList date = {"2004", "5", "9", "8", "3"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(
                child<QLineEdit>(form, QStringLiteral("Text5(%1)").arg(i).toLatin1().constData())->text(),
                date[i]);
        EXPECT_EQ(child<QLineEdit>(form, "Text1")->text(), QStringLiteral("1"));
        // The end number defaults to the recording's 70 records.
        EXPECT_EQ(child<QLineEdit>(form, "Text2")->text(), QStringLiteral("70"));
        auto* check2 = child<QCheckBox>(form, "Check2");
        EXPECT_FALSE(child<QCheckBox>(form, "Check1")->isChecked());
        EXPECT_FALSE(check2->isChecked());
        const QList<QWidget*> range = {child<QLineEdit>(form, "Text1"), child<QLineEdit>(form, "Text2"),
                                       child<QLabel>(form, "Label1"), child<QLabel>(form, "Label2")};
        // The range fields and their labels stay disabled until the listing box is ticked, and
        // they disable again when it is unticked.
        for (QWidget* w : range)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        tick(form, "Check2");
        for (QWidget* w : range)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        tick(form, "Check2");
        for (QWidget* w : range)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Typed changes are lost with the dialog.
        child<QLineEdit>(form, "Text3")->setText(QStringLiteral("别的公司"));
        QPointer<PrintDialog> closing(form);
        click(form, "Command1");
        // Close posts a deferred delete. Processing events and then dispatching DeferredDelete
        // runs it, so the QPointer turns null only if the dialog destroyed itself.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closing.isNull());
    }
    // Neither opening nor closing creates a print job.
    EXPECT_EQ(jobs, 0);
}

TEST_F(PrintDialogTest, ConfirmPrintsTheCurvePageThenTheListingAsTwoJobs) {
    QPointer<PrintDialog> form = open();
    tick(form, "Check1");
    tick(form, "Check2");
    child<QLineEdit>(form, "Text4")->setText(QStringLiteral("设009"));
    // Printing with two documents chosen makes two separate jobs, with the curve page first.
    click(form, "Command2");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("\n").toStdString();
    ASSERT_EQ(jobs, 2);
    const std::string curves = test::pdfText(dir / "job1.pdf");
    const std::string listing = test::pdfText(dir / "job2.pdf");
    EXPECT_EQ(test::pdfPages(curves), 1);
    EXPECT_NE(curves.find("负载率曲线"), std::string::npos) << curves;
    // The edited header text must appear on the printed page, so edits made before printing are
    // used.
    EXPECT_NE(curves.find("设009"), std::string::npos) << curves;
    EXPECT_EQ(test::pdfPages(listing), 2); // 60 rows, then 10
    EXPECT_NE(listing.find("END"), std::string::npos) << listing;
    // After printing, the dialog closes itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(PrintDialogTest, NothingChosenClosesWithoutPrinting) {
    QPointer<PrintDialog> form = open();
    // Printing with no box ticked closes the dialog without creating any job.
    click(form, "Command2");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(jobs, 0);
}

TEST_F(PrintDialogTest, ARangeThatIsNoNumberIsNamedAndNothingPrinted) {
    QPointer<PrintDialog> form = open();
    tick(form, "Check1");
    tick(form, "Check2");
    // An end number that is not numeric must stop printing before any job is created.
    child<QLineEdit>(form, "Text2")->setText(QStringLiteral("七十"));
    click(form, "Command2");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("终止序号")));
    EXPECT_EQ(jobs, 0);
    EXPECT_FALSE(form.isNull()); // left open to mend the range
    // Nothing deleted the dialog, so the test does.
    delete form;
}

TEST_F(PrintDialogTest, WithoutAPrinterTheReportIsOfferedAsPdf) {
    // With an empty factory the dialog behaves as if no printer were installed.
    QPointer<PrintDialog> form = open(false);
    tick(form, "Check1");
    const auto pdf = dir / "saved.pdf";
    dialogs.answerFileName(QString::fromStdString(pdf.string()));
    click(form, "Command2");
    const auto& shown = dialogs.shown();
    // Three dialogs appear in order: the no-printer notice, the save dialog, and then a message
    // naming the written file.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("没有安装打印机")));
    EXPECT_EQ(shown[1].kind, ScriptedDialogs::Shown::Kind::Save);
    // The suggested save name is the recording's base name with .pdf, so 水泵.KLN becomes 水泵.pdf.
    EXPECT_TRUE(shown[1].request.directory.endsWith(QStringLiteral("水泵.pdf")))
        << shown[1].request.directory.toStdString();
    EXPECT_TRUE(shown[2].text.contains(QString::fromStdString(pdf.string())));
    EXPECT_NE(test::pdfText(pdf).find("电流曲线"), std::string::npos);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    // Cancelling the file dialog writes nothing and leaves the dialog open.
    form = open(false);
    tick(form, "Check1");
    // The file is removed first, so its absence afterwards shows that the cancelled save wrote
    // nothing.
    std::filesystem::remove(pdf);
    // An empty answer is a cancelled file dialog.
    dialogs.answerFileName(QString());
    click(form, "Command2");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(form.isNull());
    delete form;
}

TEST_F(PrintDialogTest, PdfOutputHoldsBothDocumentsInOneFile) {
    QPointer<PrintDialog> form = open();
    tick(form, "Check1");
    tick(form, "Check2");
    // A start of 61 with an end of 70 leaves 10 rows, which fit on one listing page. With the
    // curve page, the file has two pages.
    child<QLineEdit>(form, "Text1")->setText(QStringLiteral("61"));
    const auto pdf = dir / "mailed.pdf";
    dialogs.answerFileName(QString::fromStdString(pdf.string()));
    // PDF output writes both documents into the one chosen file and uses no print job.
    click(form, "Command3");
    const std::string text = test::pdfText(pdf);
    EXPECT_EQ(test::pdfPages(text), 2);
    // The curve page's text comes before the listing's column header in the file.
    EXPECT_LT(text.find("电流曲线"), text.find("序号"));
    EXPECT_EQ(jobs, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// The third document: the economic evaluation as its window shows it (its settings from
// the data folder's settings file), a print job of its own and a page of the PDF.
TEST_F(PrintDialogTest, TheEconomicEvaluationPrintsAsAPageOfItsOwn) {
    EconomicSettings chosen;
    chosen.reactiveEquivalent = 0.05;
    std::string error;
    // The settings are written to the data folder before the dialog opens, so the evaluation reads
    // 0.05 from the file.
    ASSERT_TRUE(writeEconomicSettings(state.dataFolder, chosen, error)) << error;
    QPointer<PrintDialog> form = open();
    EXPECT_FALSE(child<QCheckBox>(form, "Check3")->isChecked());
    EXPECT_EQ(child<QCheckBox>(form, "Check3")->text(), QStringLiteral("经济运行评价"));
    tick(form, "Check1");
    tick(form, "Check3");
    click(form, "Command2");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("\n").toStdString();
    // The curves are job 1 and the evaluation is job 2.
    ASSERT_EQ(jobs, 2);
    const std::string page = test::pdfText(dir / "job2.pdf");
    EXPECT_EQ(test::pdfPages(page), 1);
    // The chosen reactive equivalent, the header number and the load rate must all reach the
    // evaluation page.
    for (const char* part : {"电动机经济运行评价", "0.05 kW/kvar", "综合经济负载率", "设001-001", "负载率 β"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;

    // The second pass writes all three documents into one PDF.
    form = open();
    tick(form, "Check1");
    tick(form, "Check2");
    tick(form, "Check3");
    const auto pdf = dir / "all.pdf";
    dialogs.answerFileName(QString::fromStdString(pdf.string()));
    click(form, "Command3");
    const std::string text = test::pdfText(pdf);
    // One curve page, one evaluation page and two listing pages (60 rows, then 10) make four
    // pages.
    EXPECT_EQ(test::pdfPages(text), 4);
    EXPECT_LT(text.find("电流曲线"), text.find("电动机经济运行评价"));
    EXPECT_LT(text.find("电动机经济运行评价"), text.find("序号"));
    // PDF output adds no jobs, so the count stays at 2 from the first pass.
    EXPECT_EQ(jobs, 2);
}

// 预  览: the chosen documents page by page as they print, in an application-modal preview
// that the keyboard works and Esc closes, back to the settings; nothing is printed.
TEST_F(PrintDialogTest, PreviewShowsTheChosenDocumentsPageByPage) {
    QPointer<PrintDialog> form = open();
    // Preview with nothing ticked is refused with a message.
    click(form, "Command4");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("请先选择打印内容")));
    tick(form, "Check1");
    tick(form, "Check2");
    tick(form, "Check3");
    child<QLineEdit>(form, "Text2")->setText(QStringLiteral("七十"));
    // A range that is not numeric also refuses the preview, and no preview dialog is created.
    click(form, "Command4");
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[1].contains(QStringLiteral("终止序号")));
    EXPECT_EQ(form->findChild<QPrintPreviewDialog*>(), nullptr);

    child<QLineEdit>(form, "Text2")->setText(QStringLiteral("70"));
    click(form, "Command4");
    // The preview is a child of the settings dialog and is found by type.
    QPointer<QPrintPreviewDialog> preview = form->findChild<QPrintPreviewDialog*>();
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("打印预览"));
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    // The curve page, the evaluation, then the listing's 60 and 10 rows.
    EXPECT_EQ(pages->pageCount(), 4);
    EXPECT_EQ(dialogs.messages().size(), 2) << dialogs.messages().join("\n").toStdString();
    // Keys reach the page view only once the preview window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    // The pages take the keys: the last, one back, the first.
    QTest::keyClick(pages, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pages->currentPage(), 4);
    QTest::keyClick(pages, Qt::Key_PageUp);
    EXPECT_EQ(pages->currentPage(), 3);
    QTest::keyClick(pages, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(pages->currentPage(), 1);
    // Esc closes and deletes the preview but leaves the settings dialog open.
    QTest::keyClick(pages, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    // No job file exists, so the preview created no print job.
    EXPECT_FALSE(std::filesystem::exists(dir / "job1.pdf"));
    delete form;
}

TEST_F(PrintDialogTest, OpenedModelessFromTheAnalysisWindowOnceItHasLoaded) {
    AnalysisWindow analysis(state, dialogs);
    analysis.Load();
    auto* print = analysis.findChild<QAction*>(QStringLiteral("mnuPr"));
    // The print menu item stays disabled until a recording has been loaded.
    EXPECT_FALSE(print->isEnabled());
    analysis.show();
    // Loading runs in the background, and waitFor processes events until it finishes.
    analysis.startLoad();
    test::waitFor([&] { return !analysis.loading(); });
    ASSERT_FALSE(analysis.loading());
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    // The dialog opens as a named, non-modal child of the analysis window.
    auto* form = analysis.findChild<PrintDialog*>(QStringLiteral("Form6"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    // The dialog is placed at 1000 twips on each axis, converted to pixels per axis.
    EXPECT_EQ(form->pos(), QPoint(twipsToPixelsX(1000), twipsToPixelsY(1000)));
    // The end number reflects the loaded recording's 70 records.
    EXPECT_EQ(child<QLineEdit>(form, "Text2")->text(), QStringLiteral("70"));
}

} // namespace
} // namespace keln
