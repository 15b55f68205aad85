/*
 * Tests the survey window over a plant folder of four recordings: two good ones with different
 * ratings, one damaged by trailing bytes, and one with no rated current. The fixture writes these
 * files, and `surveyed()` starts a survey through the folder button with a scripted folder answer,
 * then waits until `running()` is false. The static helpers read cells through the view's model,
 * find rows by file-name suffix, and click headers and cells where a user would. The tests cover
 * row contents and totals, column fit, sorting and filtering, opening a recording, cancelling, CSV
 * export, and the summary report as PDF and printout. They also check that no export ever
 * overwrites a surveyed recording.
 */
#include "survey/ui/SurveyWindow.h"
#include "analysis/ui/AnalysisWindow.h"
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/SheetTable.h"
#include "support/EconomicFixture.h"
#include "support/EventWait.h"
#include "support/MotorLibraryFixture.h"
#include "support/PdfText.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "survey/SurveyTable.h"
#include "survey/ui/SurveyColumnsCheck.h"
#include "tools/CliTable.h"
#include "windows/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

namespace keln {
namespace {

constexpr int kFile = static_cast<int>(SurveyColumn::File);
constexpr int kDuration = static_cast<int>(SurveyColumn::Duration);
constexpr int kRatedPower = static_cast<int>(SurveyColumn::RatedPower);
constexpr int kZone = static_cast<int>(SurveyColumn::Zone);
constexpr int kAdvice = static_cast<int>(SurveyColumn::Advice);
constexpr int kNote = static_cast<int>(SurveyColumn::Note);

// A plant folder: two good recordings of motors of different ratings, a damaged one and
// one without usable motor data; the data folder holds the motor library.
class SurveyWindowTest : public ::testing::Test {
protected:
    // The last argument is the recording's length: 100 and 36 here reappear in the Duration column
    // when it is sorted.
    SurveyWindowTest() {
        std::filesystem::create_directories(plant / "hall 2");
        test::writeMotorLibrary(dir.path(), test::adviceTestLibrary());
        test::writeRecording(plant / "a.KLN", test::adviceTestMotor(), test::halfLoadSamples(), 100);
        test::writeRecording(plant / "hall 2" / "big.KLN", test::kEconomicMotor, test::economicSamples(), 36);
        test::writeRecording(plant / "hall 2" / "b.kln", test::adviceTestMotor(), test::halfLoadSamples(),
                             100);
        // The three bytes appended after a valid recording make `b.kln` the damaged one; its
        // lower-case extension also has to be picked up by the survey.
        std::ofstream(plant / "hall 2" / "b.kln", std::ios::binary | std::ios::app) << "xyz";
        MotorParameters noData = test::adviceTestMotor();
        // A rated current of zero makes `c.KLN` the recording without usable motor data.
        noData.ratedCurrent = 0;
        test::writeRecording(plant / "c.KLN", noData, test::halfLoadSamples(), 100);
        form.Load();
    }

    // The folder is given through the scripted dialog and the Choose Folder button, so every test
    // also exercises that path.
    SurveyWindow* surveyed() {
        SurveyWindow* w = form.showSurvey();
        dialogs.answerFileName(QString::fromStdString(pathToUtf8(plant)));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ChooseFolderButton")), Qt::LeftButton);
        EXPECT_TRUE(test::waitFor([w] { return !w->running(); }));
        return w;
    }
    static QString text(QTableView* table, int row, int column) {
        return table->model()->index(row, column).data().toString();
    }
    static int rowOf(QTableView* table, const std::string& name) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (text(table, row, kFile).endsWith(QString::fromStdString(name))) return row;
        return -1;
    }
    static QString cell(QTableView* table, const std::string& name, int column) {
        const int row = rowOf(table, name);
        // The placeholder text puts a missing row into the failure message instead of reading row
        // -1.
        return row < 0 ? QStringLiteral("(no row)") : text(table, row, column);
    }
    static void clickHeader(QTableView* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        // Scrolling first brings the section into the viewport, so the click position computed
        // below lands on it.
        table->scrollTo(table->model()->index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // A double-click as a user makes it: a click, then the second press arriving as the
    // double-click, and its release.
    static void doubleClick(QTableView* table, int row, int column) {
        const QPoint at = table->visualRect(table->model()->index(row, column)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }
    // Rows hidden by the view are skipped, so the list reads as the user sees the table.
    static QStringList column(QTableView* table, int column) {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (!table->isRowHidden(row)) texts << text(table, row, column);
        return texts;
    }

    test::TempDir dir;
    std::filesystem::path plant = dir / "plant";
    AppState state{DataFolder(dir.path())};
    ScriptedDialogs dialogs;
    MainWindow form{state, dialogs};
};

TEST_F(SurveyWindowTest, EveryRecordingHasARowWithItsAdviceOrItsReason) {
    SurveyWindow* w = surveyed();
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    auto* progress = w->findChild<QProgressBar*>(QStringLiteral("SurveyProgress"));
    // One step per recording, including the damaged one and the one without motor data.
    EXPECT_EQ(progress->maximum(), 4);
    EXPECT_EQ(progress->value(), 4);
    QTableView* table = w->table();
    ASSERT_EQ(table->model()->rowCount(), 4);

    EXPECT_EQ(cell(table, "a.KLN", kRatedPower), "8");
    // Any of these zones is accepted, so the check holds regardless of where the computed load
    // falls.
    EXPECT_TRUE(QStringList({"经济运行区", "一般运行区", "非经济运行区", "过载"})
                    .contains(cell(table, "a.KLN", kZone)))
        << cell(table, "a.KLN", kZone).toStdString();
    EXPECT_EQ(cell(table, "a.KLN", kAdvice), QStringLiteral("KA-132S-4（6）"));
    EXPECT_EQ(cell(table, "b.kln", kZone), QStringLiteral("无法评价"));
    EXPECT_TRUE(cell(table, "b.kln", kNote).contains(QStringLiteral("已损坏")))
        << cell(table, "b.kln", kNote).toStdString();
    // A readable recording with incomplete motor data is "no conclusion", which is kept apart from
    // "cannot evaluate".
    EXPECT_EQ(cell(table, "c.KLN", kZone), QStringLiteral("无结论"));
    EXPECT_TRUE(cell(table, "c.KLN", kNote).contains(QStringLiteral("额定电流")));
    EXPECT_EQ(cell(table, "c.KLN", kAdvice), QStringLiteral("缺少可用的电机参数，不能给出更换建议"));

    const QString totals = w->findChild<QLabel*>(QStringLiteral("SurveyTotals"))->text();
    // Of the four recordings, one cannot be evaluated, and only `a.KLN` and `big.KLN` count as
    // motors with a conclusion.
    EXPECT_TRUE(totals.contains(QStringLiteral("记录 4 个（无法评价 1 个，有结论的电机 2 台）")))
        << totals.toStdString();
    EXPECT_TRUE(totals.contains(QStringLiteral("电费 2386.67 元/年"))) << totals.toStdString();
    // Cancel is enabled only while a survey runs.
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("CancelButton"))->isEnabled());
}

TEST_F(SurveyWindowTest, FilesShowFromTheSurveyedFolderAndTheColumnsFitTheWindow) {
    SurveyWindow* w = surveyed();
    QTableView* table = w->table();
    ASSERT_EQ(table->model()->rowCount(), 4);
    QStringList files = column(table, kFile);
    files.sort();
    // Files in subfolders are shown relative to the surveyed folder, using the platform's
    // separator.
    const QString sub = QStringLiteral("hall 2") + QDir::separator();
    EXPECT_EQ(files, QStringList({"a.KLN", "c.KLN", sub + "b.kln", sub + "big.KLN"}));
    const QModelIndex big = table->model()->index(rowOf(table, "big.KLN"), kFile);
    EXPECT_EQ(big.data(Qt::ToolTipRole).toString(),
              QDir::toNativeSeparators(QString::fromStdString(pathToUtf8(plant / "hall 2" / "big.KLN"))));
    // At the window's size as it opens, and narrower.
    test::expectColumnsFitTheTable(*table);
    // `processEvents` lets the resize and the column layout take effect before the columns are
    // checked again.
    w->resize(w->width() * 3 / 4, w->height());
    QApplication::processEvents();
    test::expectColumnsFitTheTable(*table);
    // A column that stepped aside comes back from the header's menu, and stays.
    constexpr int kStart = static_cast<int>(SurveyColumn::Start);
    QHeaderView* header = table->horizontalHeader();
    // At this width the Start column is expected to be among those hidden.
    ASSERT_TRUE(header->isSectionHidden(kStart));
    w->showColumn(kStart, true);
    EXPECT_FALSE(header->isSectionHidden(kStart));
    EXPECT_GT(header->sectionSize(kStart), 0);
    // A later narrowing must not hide a column the user asked for.
    w->resize(w->width() - 10, w->height());
    QApplication::processEvents();
    EXPECT_FALSE(header->isSectionHidden(kStart));
}

TEST_F(SurveyWindowTest, ColumnsSortAsNumbersAndTheFilterKeepsAZone) {
    SurveyWindow* window = surveyed();
    QTableView* table = window->table();
    ASSERT_EQ(table->model()->rowCount(), 4);
    // Duration is not among the columns that must stay visible, so it is shown explicitly before
    // it is clicked.
    window->showColumn(kDuration, true); // it may have stepped aside at the window's size
    // Ascending, empty cells first (the damaged recording has no duration); numbers as
    // numbers (36 before 100, not after as text would).
    clickHeader(table, kDuration);
    EXPECT_EQ(column(table, kDuration), QStringList({"", "36", "100", "100"}));
    clickHeader(table, kDuration);
    // A second click on the same header reverses the order, and the empty cell moves last.
    EXPECT_EQ(column(table, kDuration), QStringList({"100", "100", "36", ""}));
    clickHeader(table, kRatedPower);
    // `big.KLN` is the 7.5 kW motor; the other three, including the damaged one, show 8.
    EXPECT_EQ(column(table, kRatedPower), QStringList({"7.5", "8", "8", "8"}));
    clickHeader(table, kFile);
    const QStringList files = column(table, kFile);
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end())) << files.join('|').toStdString();

    auto* filter = table->parentWidget()->findChild<QComboBox*>(QStringLiteral("ZoneFilter"));
    // Choosing a zone in the filter leaves only that zone's rows visible; index 0 shows all rows
    // again.
    filter->setCurrentIndex(filter->findText(QStringLiteral("无法评价")));
    ASSERT_EQ(column(table, kFile).size(), 1);
    EXPECT_TRUE(column(table, kFile)[0].endsWith(QStringLiteral("b.kln")));
    filter->setCurrentIndex(filter->findText(QStringLiteral("无结论")));
    ASSERT_EQ(column(table, kFile).size(), 1);
    EXPECT_TRUE(column(table, kFile)[0].endsWith(QStringLiteral("c.KLN")));
    filter->setCurrentIndex(0);
    EXPECT_EQ(column(table, kFile).size(), 4);
}

TEST_F(SurveyWindowTest, DoubleClickOpensTheRecordingInTheAnalysisWindow) {
    QTableView* table = surveyed()->table();
    const int row = rowOf(table, "big.KLN");
    ASSERT_GE(row, 0);
    // The first click selects the row, so the double-click arrives the way a real one does.
    doubleClick(table, row, kFile);
    ASSERT_NE(form.analysisWindow(), nullptr) << dialogs.messages().join('\n').toStdString();
    // The double-click hands the full path of the recording to the application state before the
    // analysis window loads it.
    EXPECT_EQ(state.recordingPath, pathToUtf8(plant / "hall 2" / "big.KLN"));
    EXPECT_TRUE(test::waitFor([&] { return !form.analysisWindow()->loading(); }));

    // While it is open another recording is refused with the reason.
    const int other = rowOf(table, "a.KLN");
    // While the analysis window is open, a second recording must be refused with one message, and
    // the state's path must stay unchanged.
    doubleClick(table, other, kFile);
    EXPECT_EQ(state.recordingPath, pathToUtf8(plant / "hall 2" / "big.KLN"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("请先关闭数据分析窗口")));
}

TEST_F(SurveyWindowTest, CancelStopsTheSurveyAndKeepsTheRowsDone) {
    // Forty long recordings keep the survey busy long enough for the Cancel click to arrive while
    // it runs.
    for (int k = 0; k < 40; ++k)
        test::writeRecording(plant / ("m" + std::to_string(k) + ".KLN"), test::adviceTestMotor(),
                             std::vector<RawFrame>(20000, RawFrame{20, 400, 4.875f, 0, 0, 0, 0, 0, 0}),
                             20000);
    SurveyWindow* w = form.showSurvey();
    w->survey(QString::fromStdString(pathToUtf8(plant)));
    ASSERT_TRUE(w->running());
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([w] { return !w->running(); }));
    // After cancelling, the rows shown, the count done and the totals all agree.
    EXPECT_EQ(static_cast<std::size_t>(w->table()->model()->rowCount()), w->done());
    EXPECT_EQ(w->totals().recordings, w->done());
    EXPECT_TRUE(
        w->findChild<QLabel*>(QStringLiteral("SurveyTotals"))->text().contains(QStringLiteral("已取消")));
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("ChooseFolderButton"))->isEnabled());

    // A new survey of the same folder starts afresh and goes to the end.
    w->survey(QString::fromStdString(pathToUtf8(plant)));
    ASSERT_TRUE(test::waitFor([w] { return !w->running(); }));
    // The 40 added recordings plus the fixture's 4 make 44.
    EXPECT_EQ(w->done(), 44u);
    EXPECT_EQ(w->table()->model()->rowCount(), 44);
}

TEST_F(SurveyWindowTest, CsvExportHasAByteOrderMarkAndTheShownRowsInTheirOrder) {
    SurveyWindow* w = surveyed();
    auto* filter = w->findChild<QComboBox*>(QStringLiteral("ZoneFilter"));
    // Only the damaged recording passes this filter, so the export must contain that single row.
    filter->setCurrentIndex(filter->findText(QStringLiteral("无法评价")));
    const std::filesystem::path out = dir / "汇总.csv";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ExportCsvButton")), Qt::LeftButton);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    const std::string csv = test::readText(out);
    // The three bytes `EF BB BF` are the UTF-8 byte order mark, and the header row must follow it
    // immediately.
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"
                                "文件,开始时间,时长 (s),额定功率 (kW),极数,额定电压 (V)"))
        << csv.substr(0, 80);
    // The byte order mark is cut off before the rows are parsed.
    const std::vector<test::Row> rows = test::csvRows(csv.substr(3));
    ASSERT_EQ(rows.size(), 1u) << csv;
    // The exported file cell holds the full path, not the shortened text shown in the table.
    EXPECT_EQ(rows[0].at("文件"), pathToUtf8(plant / "hall 2" / "b.kln"));
    EXPECT_EQ(rows[0].at("运行区"), "无法评价");
}

TEST_F(SurveyWindowTest, SummaryReportRanksTheMotorsBySavingAndNeverReplacesARecording) {
    SurveyWindow* w = surveyed();
    const std::filesystem::path out = dir / "汇总报告.pdf";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SummaryPdfButton")), Qt::LeftButton);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    const std::string text = test::pdfText(out);
    EXPECT_NE(text.find("电动机测试汇总报告"), std::string::npos) << text;
    EXPECT_NE(text.find("2386.67"), std::string::npos) << text;
    // The motor with the advice comes first, the recordings without any after it.
    const std::size_t first = text.find("a.KLN"), unreadable = text.find("b.kln"),
                      noData = text.find("c.KLN");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, unreadable);
    EXPECT_LT(first, noData);

    const std::string recording = test::readText(plant / "a.KLN");
    for (const char* button : {"SummaryPdfButton", "ExportCsvButton", "ExportWorkbookButton"}) {
        // Earlier messages are cleared so that the single message counted below belongs to this
        // button.
        dialogs.forget();
        // Each button is offered a surveyed recording as its target and must refuse it with one
        // message.
        dialogs.answerFileName(QString::fromStdString(pathToUtf8(plant / "a.KLN")));
        QTest::mouseClick(w->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        ASSERT_EQ(dialogs.messages().size(), 1) << button;
        // A build without workbooks (the Windows one) says so before it asks for a file.
        const bool refusedFirst = std::string_view(button) == "ExportWorkbookButton" && !workbooksAvailable();
        EXPECT_TRUE(dialogs.messages()[0].contains(refusedFirst ? QString::fromUtf8(kWorkbooksUnavailableText)
                                                                : QStringLiteral("被汇总的记录文件")))
            << button << ": " << dialogs.messages()[0].toStdString();
    }
    // None of the three refusals may have changed the recording.
    EXPECT_EQ(test::readText(plant / "a.KLN"), recording);
}

// A long note (no motor data, hence no advice) wraps in its column at the table's font:
// its lines stand as tall as the other cells and read together as the whole note.
TEST_F(SurveyWindowTest, SummaryReportWrapsALongNoteAtTheTablesFont) {
    SurveyWindow* w = surveyed();
    const std::filesystem::path out = dir / "汇总报告.pdf";
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(out)));
    // The summary is written directly, not through its button; an empty result means nothing was
    // written.
    ASSERT_FALSE(w->writeSummaryPdf().isEmpty()) << dialogs.messages().join('\n').toStdString();
    // The text in the Advice column of `c.KLN` is the long note the report has to wrap.
    const std::string note = cell(w->table(), "c.KLN", kAdvice).toStdString();
    const std::vector<test::PdfWord> words = test::pdfWords(out);
    // The row of c.KLN: its file name and zone, the note to the right of the zone on the
    // same line and below.
    const auto file =
        std::find_if(words.begin(), words.end(), [](const test::PdfWord& w) { return w.text == "c.KLN"; });
    ASSERT_NE(file, words.end());
    const auto zone =
        std::find_if(file, words.end(), [](const test::PdfWord& w) { return w.text == "无结论"; });
    ASSERT_NE(zone, words.end());
    // The zone must be on the same line as the file name, within 2 units.
    ASSERT_NEAR(zone->top, file->top, 2);
    std::vector<test::PdfWord> noteLines;
    std::string joined;
    // Words to the right of the zone, from its line down to four line heights below, that are part
    // of the note, are collected until their joined length reaches the note's length.
    for (const test::PdfWord& word : words)
        if (word.left > zone->right && word.top >= zone->top - 1 &&
            word.top < zone->top + 4 * zone->height() && note.find(word.text) != std::string::npos &&
            joined.size() < note.size()) {
            noteLines.push_back(word);
            joined += word.text;
        }
    EXPECT_EQ(joined, note);
    // At least two lines prove that the note actually wrapped.
    ASSERT_GE(noteLines.size(), 2u);
    for (const test::PdfWord& line : noteLines) {
        SCOPED_TRACE(line.text);
        // Each wrapped line must be within 5% of the zone cell's height, so the note uses the
        // table's font.
        EXPECT_NEAR(line.height(), zone->height(), zone->height() * 0.05);
        EXPECT_GE(line.top, noteLines.front().top);
    }
}

// A printer that prints into a PDF file, as the tests' stand-in for the system's.
PrintJobFactory printerInto(const std::filesystem::path& pdf) {
    // Each call builds a fresh high-resolution `QPrinter` that writes PDF into `pdf`.
    return [pdf] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pathToUtf8(pdf)));
        return printer;
    };
}

TEST_F(SurveyWindowTest, PrintsTheSummaryOrWithoutAPrinterWritesItAsPdf) {
    SurveyWindow* w = surveyed();
    // The print job source supplies `printerInto`, so the printout can be read back from
    // `printed.pdf`.
    w->setPrintJobSource([this] { return printerInto(dir / "printed.pdf"); });
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SummaryPrintButton")), Qt::LeftButton);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_NE(test::pdfText(dir / "printed.pdf").find("电动机测试汇总报告"), std::string::npos);

    // An empty factory means no printer is available, so the window must say so and write the
    // summary as a PDF to the name asked for.
    w->setPrintJobSource([] { return PrintJobFactory(); });
    dialogs.answerFileName(QString::fromStdString(pathToUtf8(dir / "instead.pdf")));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SummaryPrintButton")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("没有安装打印机")))
        << dialogs.messages()[0].toStdString();
    EXPECT_NE(test::pdfText(dir / "instead.pdf").find("2386.67"), std::string::npos);
}

} // namespace
} // namespace keln
