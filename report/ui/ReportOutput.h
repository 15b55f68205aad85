#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QProgressDialog;
class QWidget;

namespace keln {

class Dialogs;
class DrawingSurface;
class ReportJob;

// A font family installed here that has Chinese glyphs, for the report's text: a
// printer's default font may have none. Fixed-pitch families first, so that the
// listing's columns stand under its heading as on a Chinese system's printer font.
QString reportFontFamily();

// The chosen documents of a prepared job in one PDF file (A4, 600 dots per inch), in the
// order of ReportJob::printChosen. The file is replaced only when the PDF is complete. False with a
// Chinese reason.
bool writeReportPdf(ReportJob& job, const QString& path, QString& error);
// Pages that draw lays out (A4 as above) as one PDF file titled title; the file is
// replaced only when complete, and never when it is source. False with a Chinese reason.
bool writePagesPdf(const QString& path, const QString& title,
                   const std::function<bool(DrawingSurface&, std::string&)>& draw, QString& error,
                   const std::filesystem::path& source = {});

// A new print job on a printer: each document of the report is one.
using PrintJobFactory = std::function<std::unique_ptr<QPrinter>()>;
// Jobs on the system's default printer (the first one when none is the default), at its
// resolution; an empty factory when no printer is installed.
PrintJobFactory systemPrintJobs();

// The printer the print preview lays its pages out for: a new job of newJob, or, with no
// printer installed (an empty newJob), one with the PDF file's page.
std::unique_ptr<QPrinter> previewPrinter(const PrintJobFactory& newJob);
// The chosen documents onto one printer in the order of printChosen, as the PDF file
// holds them: the print preview's pages, and what is printed from it. False with a
// Chinese reason.
bool drawReport(ReportJob& job, QPrinter& printer, QString& error);

// The chosen documents, each as a print job of its own, in the order of printChosen. A
// document that cannot be completed is withdrawn from the printer.
bool printReport(ReportJob& job, const PrintJobFactory& newJob, QString& error);
// Pages that draw lays out as one print job named name; withdrawn when it cannot be
// completed. False with a Chinese reason.
bool printPages(const PrintJobFactory& newJob, const QString& name,
                const std::function<bool(DrawingSurface&, std::string&)>& draw, QString& error);
// A report of ours printed on the printer of newJob; where none is installed (an empty
// newJob) writePdf asks for a PDF file and writes it instead (giving its name, or an
// empty one), and the user is told where it went. Failures are told as well.
void printOrWritePdf(Dialogs& dialogs, QWidget* parent, const PrintJobFactory& newJob, const QString& name,
                     const std::function<bool(DrawingSurface&, std::string&)>& draw,
                     const std::function<QString()>& writePdf);

// While it lives, the job's progress shows in a dialog over parent (after a moment, for
// a long report) with 取消, which cancels the printing; the window system runs between
// steps, so that no window freezes while a long listing is drawn. Application-modal:
// nothing changes the recording meanwhile.
class ReportProgress {
public:
    ReportProgress(QWidget* parent, ReportJob& job);
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

private:
    ReportJob& m_job;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace keln
