#pragma once

#include "report/ReportRequest.h"
#include "report/ui/ReportOutput.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keln {

struct AppState;
class Dialogs;

// The print settings dialog: the identification of the report, which documents to
// print and the listing's range. Opened modeless from the analysis window; both of its
// buttons close it.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);

    // The stretch the analysis window shows (none: the whole run), given before Load():
    // the curve page is printed of the stretch on view when printing starts, and the
    // listing's range defaults to the samples of the one on view at Load().
    using StretchSource = std::function<std::optional<ReportStretch>()>;
    void setStretchSource(StretchSource source) { m_stretchSource = std::move(source); }
    // The defaults: the recording's modification date and time, range 1..N (or the
    // stretch's samples), nothing ticked.
    void Load();
    // Where "确  定" sends the documents: the system's printers unless a test gives its own
    // (an empty factory stands for no printer installed).
    void setPrintJobSource(std::function<PrintJobFactory()> source) { m_printJobSource = std::move(source); }

    // "确  定": prints the chosen documents and closes.
    void confirm();
    // "输出PDF": the chosen documents into one PDF file of the user's choice.
    void writePdf();
    // "预  览": the chosen documents page by page as they will print, in a print preview
    // over this dialog (application-modal), from which the user prints or closes it.
    void preview();
    ReportRequest request() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rangeEnabled(bool enabled);
    void printChosen();
    void writeChosenPdf();
    void previewChosen();
    // False after telling the user that nothing is chosen.
    bool anythingChosen(const ReportRequest& r);
    // Prepares the job; false after telling the user why nothing can be printed.
    bool prepare(ReportJob& job);
    // Asks for a PDF file (default name after the recording) and writes it; false when
    // the user cancelled or it could not be written (the user is told).
    bool savePdf(ReportJob& job, const QString& intro);

    AppState& m_state;
    Dialogs& m_dialogs;
    std::function<PrintJobFactory()> m_printJobSource = systemPrintJobs;
    QLineEdit* m_organisationEdit = nullptr;
    QLineEdit* m_deviceNumberEdit = nullptr;
    std::array<QLineEdit*, 5> m_dateEdits{};
    QCheckBox* m_curvePageCheck = nullptr;
    QCheckBox* m_listingCheck = nullptr;
    QCheckBox* m_economicPageCheck = nullptr;
    QLabel* m_rangeToLabel = nullptr;
    QLabel* m_rangeLabel = nullptr;
    QLineEdit* m_firstSampleEdit = nullptr;
    QLineEdit* m_lastSampleEdit = nullptr;
    StretchSource m_stretchSource;
};

} // namespace keln
