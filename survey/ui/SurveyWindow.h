#pragma once

#include "motor/EconomicSettings.h"
#include "platform/qt/BackgroundJob.h"
#include "report/ui/ReportOutput.h"
#include "survey/RecordingSurvey.h"
#include "survey/SurveyTable.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

#include <deque>
#include <memory>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace keln {

struct AppState;
class Dialogs;
class SurveyTableModel;
class TextWidths;

// The survey of a folder of recordings (测试汇总): every recording in it and its
// subfolders evaluated in the background on all cores, a row each as it is done, with
// the replacement advice from the data folder's motor library and the plant's totals.
// The settings are the evaluation window's (keln.ini).
class SurveyWindow : public QDialog {
    Q_OBJECT
public:
    SurveyWindow(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);
    ~SurveyWindow() override;

    // "选择文件夹…": asks for the folder and surveys it.
    void chooseFolder();
    // Surveys folder (a survey under way is stopped first).
    void survey(const QString& folder);
    // "取 消": no further recording is begun; the rows done stay.
    void cancel();
    bool running() const { return m_job.running(); }

    // Rows done and rows in all (known once the folder is listed; 0 before).
    std::size_t done() const { return m_entries.size(); }
    const std::vector<SurveyEntry>& entries() const { return m_entries; }
    const SurveyTotals& totals() const { return m_totals; }
    // The table; its model's rows are the recordings shown, in the table's order.
    QTableView* table() const { return m_table; }
    // A column shown or hidden as the header's menu does it: on the user's word it stays
    // so, however wide the window.
    void showColumn(int column, bool show);

    // The survey as CSV or as a workbook; asks for the file.
    void exportCsv();
    void exportWorkbook();
    // The plant's summary report of the rows shown, as a PDF file; asks for the file and
    // gives the file written (empty when none was).
    QString writeSummaryPdf();
    // The same report on the default printer; where no printer is installed, as a PDF file.
    void printSummary();
    // Where the printer's jobs come from (the system's printers; tests set their own).
    void setPrintJobSource(std::function<PrintJobFactory()> source) { m_printJobSource = std::move(source); }

Q_SIGNALS:
    // A double-click on a recording's row: the recording to open in the analysis window.
    void analyseRequested(const QString& file);
    // Two rows chosen to set side by side (the upper as before).
    void compareRequested(const QString& before, const QString& after);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The window's rows of controls, top to bottom, each with its layout.
    QHBoxLayout* buildFolderRow();
    QHBoxLayout* buildProgressRow();
    void buildTable();
    QHBoxLayout* buildButtons();
    // A turn of the window's: takes in the rows the survey has finished, as many as a
    // few milliseconds allow; where more wait, another turn follows at once.
    void takeFinished();
    // The widest texts of the rows added from entry first on; true where one grew.
    bool measureRows(std::size_t first);
    // The columns' widths and headings so that the table fits its width: the figures
    // whole, the texts (the file, the advice, the note) shortened where room is short.
    void fitColumns();
    // The header's menu of columns.
    void chooseColumns(const QPoint& at);
    void applyFilter();
    void showTotals();
    void showProgress();
    std::vector<const SurveyEntry*> entriesInTableOrder() const;
    bool writeTo(const QString& file, bool workbook);
    // A file the survey read may not be written over: true, with a message, for one.
    bool isSurveyedRecording(const QString& file);
    void compareSelected();
    // Draws the summary report of the rows shown.
    std::function<bool(DrawingSurface&, std::string&)> summaryDrawing() const;

    AppState& m_state;
    Dialogs& m_dialogs;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QComboBox* m_zoneFilter = nullptr;
    QTableView* m_table = nullptr;
    SurveyTableModel* m_rows = nullptr;
    QLabel* m_totalsLine = nullptr;
    QPushButton* m_exportCsv = nullptr;
    QPushButton* m_exportWorkbook = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_summary = nullptr;
    QPushButton* m_printSummary = nullptr;
    std::function<PrintJobFactory()> m_printJobSource = systemPrintJobs;
    QPushButton* m_close = nullptr;

    std::vector<SurveyEntry> m_entries;
    SurveyTotals m_totals;
    std::string m_surveyedFolder;
    // The widest text of each column so far, in pixels; and whether the user has set
    // the widths himself (kept until the next survey).
    std::vector<int> m_widestText = std::vector<int>(kSurveyColumnCount, 0);
    std::unique_ptr<TextWidths> m_textWidths; // at the table's font
    bool m_fitting = false;
    bool m_sizedByUser = false;
    QHash<int, bool> m_columnsAsked; // shown or not, as the user chose

    // What the survey has finished, for the window to take in turn.
    struct Handover {
        std::deque<SurveyEntry> finished;
        std::size_t total = 0;
        bool listed = false;
    };
    BackgroundJob<Handover> m_job{this, [this] { takeFinished(); }};
    QTimer* m_nextTurn = nullptr;
    std::size_t m_shownRows = 0; // the entries the table, the totals and the progress show
    QElapsedTimer m_sinceShown;
    bool m_cancelled = false;
};

} // namespace keln
