#pragma once

#include "platform/qt/BackgroundJob.h"
#include "report/ui/ReportOutput.h"
#include "survey/RecordingSurvey.h"

#include <QDialog>

#include <array>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace keln {

struct AppState;
class Dialogs;
class PictureBox;

// Two recordings of a motor side by side, before and after a change (对比两个记录): their
// figures, the yearly saving at the evaluation window's settings (keln.ini) and both
// load-rate distributions over each other; the comparison as a PDF page. The recordings
// are read in the background.
class CompareWindow : public QDialog {
    Q_OBJECT
public:
    CompareWindow(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Sets both files and compares them.
    void compare(const QString& before, const QString& after);
    // "对 比": the files in the boxes.
    void compareBoxes();
    bool running() const { return m_job.running(); }
    // Both evaluations once the comparison is done.
    bool done() const { return m_entries[0].has_value() && m_entries[1].has_value(); }
    const std::optional<SurveyEntry>& before() const { return m_entries[0]; }
    const std::optional<SurveyEntry>& after() const { return m_entries[1]; }
    QTableWidget* table() const { return m_table; }
    PictureBox* chart() const { return m_chart; }
    // "输出PDF…": asks for the file and writes the comparison's page.
    void writePdf();
    // "打  印": the page on the default printer; where no printer is installed, as a PDF file.
    void print();
    void setPrintJobSource(std::function<PrintJobFactory()> source) { m_printJobSource = std::move(source); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* buildFileRows();
    void buildResults();
    QHBoxLayout* buildButtons();
    void choose(int side);
    void takeFinished();
    void showComparison();
    void drawChart();
    std::function<bool(DrawingSurface&, std::string&)> pageDrawing() const;
    // The PDF file written, or empty.
    QString askAndWritePdf();

    AppState& m_state;
    Dialogs& m_dialogs;
    std::array<QLineEdit*, 2> m_files{};
    std::array<QPushButton*, 2> m_choose{};
    QPushButton* m_compare = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_saving = nullptr;
    PictureBox* m_chart = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_print = nullptr;
    std::function<PrintJobFactory()> m_printJobSource = systemPrintJobs;
    QPushButton* m_close = nullptr;
    std::array<std::optional<SurveyEntry>, 2> m_entries;

    // The two evaluations, before and after, as the background job finishes them.
    using Handover = std::array<std::optional<SurveyEntry>, 2>;
    BackgroundJob<Handover> m_job{this, [this] { takeFinished(); }};
};

} // namespace keln
