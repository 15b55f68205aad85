#include "report/ui/ReportOutput.h"

#include "app/AppState.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PainterSurface.h"
#include "platform/ReplacementFile.h"
#include "report/ReportJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>

namespace keln {

namespace {
// Why a write through Qt's file failed, in the program's words: Qt keeps only its text,
// its own English for the commonest codes and the system's for the others.
std::string reasonOf(const QFile& file) {
    const QString text = file.errorString();
    const std::pair<const char*, int> qtTexts[] = {{"No space left on device", ENOSPC},
                                                   {"Permission denied", EACCES},
                                                   {"Too many open files", EMFILE},
                                                   {"No such file or directory", ENOENT}};
    for (const auto& [qtText, code] : qtTexts)
        if (text == QLatin1String(qtText)) return systemReason(code);
    for (int code : {ENOSPC, EFBIG, EIO, EROFS, EACCES, EPERM})
        if (text == QString::fromLocal8Bit(std::strerror(code))) return systemReason(code);
    return text.toStdString();
}
} // namespace

QString reportFontFamily() {
    static const QString chosen = [] {
        const QStringList preferred = {QStringLiteral("NSimSun"),
                                       QStringLiteral("SimSun"),
                                       QStringLiteral("宋体"),
                                       QStringLiteral("WenQuanYi Micro Hei Mono"),
                                       QStringLiteral("WenQuanYi Zen Hei Mono"),
                                       QStringLiteral("Noto Sans Mono CJK SC"),
                                       QStringLiteral("Noto Serif CJK SC"),
                                       QStringLiteral("WenQuanYi Micro Hei")};
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const QString& family : preferred)
            if (installed.contains(family, Qt::CaseInsensitive)) return family;
        return installed.isEmpty() ? QString() : installed.constFirst();
    }();
    return chosen;
}

namespace {

// The report's text grid is that of a Chinese system's fixed-pitch printer font: a
// column is half a full-width character and a line one em. The metrics a CJK font
// reports mix in its full-width glyphs (an "average" character of 0.7 em) and its
// leading, which would push column 104 off the paper and 65 rows past the foot of the
// page.
class ReportSurface : public PainterSurface {
public:
    ReportSurface(QPainter* painter, QSizeF sizeTwips, double dpi)
        : PainterSurface(painter, sizeTwips, dpi, dpi) {
        setPreshapedNumbers(true);
    }
    // Asked for at every column of every row: measured once per font size.
    double averageCharWidth() const override {
        if (m_columnFontSize != fontSize()) {
            m_columnWidth = textWidth("中") / 2;
            m_columnFontSize = fontSize();
        }
        return m_columnWidth;
    }
    double lineHeight() const override { return fontSize() * 20; }

private:
    mutable double m_columnFontSize = -1;
    mutable double m_columnWidth = 0;
};

// Draws onto a painter over the device's printable area, in twips from its top left.
bool paint(QPainter& painter, QPagedPaintDevice& device, double dpi,
           const std::function<bool(DrawingSurface&, std::string&)>& draw, QString& error) {
    const QRect area = device.pageLayout().paintRectPixels(static_cast<int>(dpi));
    ReportSurface surface(&painter, QSizeF(area.width() * 1440.0 / dpi, area.height() * 1440.0 / dpi), dpi);
    const QString family = reportFontFamily();
    if (!family.isEmpty()) surface.setFontFamily(family);
    std::string reason;
    const bool ok = draw(surface, reason);
    surface.flushText();
    if (!ok) error = QString::fromStdString(reason);
    return ok;
}

// A4 with narrow margins: the PDF file's page.
QPageLayout pdfPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6.35, 6.35, 6.35, 6.35),
                       QPageLayout::Millimeter);
}

} // namespace

bool writeReportPdf(ReportJob& job, const QString& path, QString& error) {
    return writePagesPdf(
        path, QStringLiteral("电动机经济运行测试报告"),
        [&job](DrawingSurface& s, std::string& e) { return job.printChosen(s, e); }, error,
        pathFromUtf8(job.state().recordingPath));
}

bool writePagesPdf(const QString& path, const QString& title,
                   const std::function<bool(DrawingSurface&, std::string&)>& draw, QString& error,
                   const std::filesystem::path& recording) {
    const std::filesystem::path target = pathFromUtf8(path.toStdString());
    const auto failed = [&](const std::string& reason) {
        error = QStringLiteral("无法写入 PDF 文件%1：%2。")
                    .arg(QString::fromStdString(quotedPath(target)), QString::fromStdString(reason));
        return false;
    };
    // The pages go to the file as they are drawn: a listing of millions of rows does not
    // wait in memory. The file takes the target's place only once it is complete.
    ReplacementFile file;
    std::string reason;
    if (!file.create(target, &reason, recording)) return failed(reason);
    constexpr int kDpi = 600;
    QFile out;
    if (!out.open(file.file(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return failed(reasonOf(out));
    {
        QPdfWriter writer(&out);
        writer.setResolution(kDpi);
        writer.setPageLayout(pdfPageLayout());
        writer.setCreator(QStringLiteral("KELN"));
        writer.setTitle(title);
        QPainter painter;
        if (!painter.begin(&writer)) {
            error = QStringLiteral("无法生成 PDF 文件。");
            return false;
        }
        const bool ok = paint(painter, writer, kDpi, draw, error);
        painter.end();
        if (!ok) return false;
    }
    errno = 0;
    const bool written = out.error() == QFileDevice::NoError && out.flush();
    out.close();
    if (!written) return failed(errno != 0 ? systemReason(errno) : reasonOf(out));
    if (!file.finish(&reason) || !file.replaceTarget(&reason)) return failed(reason);
    return true;
}

ReportProgress::ReportProgress(QWidget* parent, ReportJob& job)
    : m_job(job), m_dialog(std::make_unique<QProgressDialog>(QStringLiteral("正在生成报告……"),
                                                             QStringLiteral("取消"), 0, 1000, parent)) {
    m_dialog->setObjectName(QStringLiteral("ReportProgress"));
    m_dialog->setWindowTitle(QStringLiteral("打印"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
    const std::uint64_t total = std::max<std::uint64_t>(1, job.samplesToEvaluate());
    job.setProgress([this, total, done = std::uint64_t{0},
                     last = std::chrono::steady_clock::now()](std::uint64_t samples) mutable {
        done += samples;
        const auto now = std::chrono::steady_clock::now();
        // The window system gets its turn often enough for the windows to answer at once.
        if (now - last >= std::chrono::milliseconds(15)) {
            last = now;
            m_dialog->setValue(static_cast<int>(std::min<std::uint64_t>(1000, done * 1000 / total)));
            QCoreApplication::processEvents();
        }
        return !m_dialog->wasCanceled();
    });
}

ReportProgress::~ReportProgress() {
    m_job.setProgress({});
}

PrintJobFactory systemPrintJobs() {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (printers.isEmpty()) return {};
        info = printers.constFirst();
    }
    return [info] { return std::make_unique<QPrinter>(info, QPrinter::HighResolution); };
}

std::unique_ptr<QPrinter> previewPrinter(const PrintJobFactory& newJob) {
    if (newJob) return newJob();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(pdfPageLayout());
    return printer;
}

bool drawReport(ReportJob& job, QPrinter& printer, QString& error) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = QStringLiteral("无法在打印机“%1”上打印。").arg(printer.printerName());
        return false;
    }
    const bool ok = paint(
        painter, printer, printer.resolution(),
        [&job](DrawingSurface& s, std::string& e) { return job.printChosen(s, e); }, error);
    if (!ok) printer.abort();
    painter.end();
    return ok;
}

bool printPages(const PrintJobFactory& newJob, const QString& name,
                const std::function<bool(DrawingSurface&, std::string&)>& draw, QString& error) {
    const std::unique_ptr<QPrinter> printer = newJob();
    printer->setDocName(name);
    QPainter painter;
    if (!painter.begin(printer.get())) {
        error = QStringLiteral("无法在打印机“%1”上打印。").arg(printer->printerName());
        return false;
    }
    const bool ok = paint(painter, *printer, printer->resolution(), draw, error);
    if (!ok) printer->abort();
    // Ending the painter hands the document to the print service.
    painter.end();
    return ok;
}

void printOrWritePdf(Dialogs& dialogs, QWidget* parent, const PrintJobFactory& newJob, const QString& name,
                     const std::function<bool(DrawingSurface&, std::string&)>& draw,
                     const std::function<QString()>& writePdf) {
    if (!newJob) {
        const QString file = writePdf();
        if (!file.isEmpty())
            dialogs.message(parent, QStringLiteral("提示"),
                            QStringLiteral("没有安装打印机，%1已输出为 PDF 文件“%2”。")
                                .arg(name, QDir::toNativeSeparators(file)));
        return;
    }
    QString error;
    if (!printPages(newJob, name, draw, error)) dialogs.message(parent, QStringLiteral("错误警告！！！"), error);
}

bool printReport(ReportJob& job, const PrintJobFactory& newJob, QString& error) {
    using Document = bool (ReportJob::*)(DrawingSurface&, std::string&);
    auto printDocument = [&](Document document, const QString& name) {
        return printPages(
            newJob, name, [&job, document](DrawingSurface& s, std::string& e) { return (job.*document)(s, e); },
            error);
    };
    const ReportRequest& r = job.request();
    if (r.curvePage && !printDocument(&ReportJob::printCurvePage, QStringLiteral("工况运行曲线")))
        return false;
    if (r.economicPage && !printDocument(&ReportJob::printEconomicPage, QStringLiteral("经济运行评价")))
        return false;
    if (r.listing && !printDocument(&ReportJob::printListing, QStringLiteral("数据"))) return false;
    return true;
}

} // namespace keln
