#include "report/ui/PrintDialog.h"

#include "app/AppState.h"
#include "motor/EconomicSettingsFile.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MemoryGuard.h"
#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"
#include "report/ReportJob.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace keln {

namespace {

// The original program's control names: the tests find the dialog's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form6";
constexpr char kOrganisationFrame[] = "Frame3";
constexpr char kOrganisationEdit[] = "Text3";
constexpr char kDeviceNumberFrame[] = "Frame4";
constexpr char kDeviceNumberEdit[] = "Text4";
constexpr char kDateFrame[] = "Frame5";
constexpr char kDateEdits[] = "Text5";  // Text5(i): year, month, day, hour, minute
constexpr char kDateUnits[] = "Label3"; // Label3(i)
constexpr char kContentFrame[] = "Frame1";
constexpr char kCurvePageCheck[] = "Check1";
constexpr char kListingCheck[] = "Check2";
constexpr char kEconomicPageCheck[] = "Check3";
constexpr char kRangeLabel[] = "Label2";
constexpr char kFirstSampleEdit[] = "Text1";
constexpr char kRangeToLabel[] = "Label1";
constexpr char kLastSampleEdit[] = "Text2";
constexpr char kPrintButton[] = "Command2";
constexpr char kPreviewButton[] = "Command4";
constexpr char kPdfButton[] = "Command3";
constexpr char kCloseButton[] = "Command1";

QString indexed(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}
} // namespace objectNames

constexpr int kOuterWidth = 7470, kOuterHeight = 5580;
const QString kErrorTitle = QStringLiteral("操作错误警告！！！");

QGroupBox* frame(QWidget* parent, const char* name, const char* caption, int top, int height) {
    return addFrame(parent, QLatin1String(name), QString::fromUtf8(caption),
                    {120, double(top), 7215, double(height)});
}

QLineEdit* textBox(QWidget* parent, const QString& name, const char* text, int left, int top, int width,
                   int height, double points, bool right) {
    QLineEdit* box = addTextBox(parent, name, QString::fromUtf8(text),
                                {double(left), double(top), double(width), double(height)}, points);
    if (right) box->setAlignment(Qt::AlignRight);
    return box;
}

QLabel* label(QWidget* parent, const QString& name, const char* text, int left, int top, int width,
              int height, double points = 0) {
    return addLabel(parent, name, QString::fromUtf8(text),
                    {double(left), double(top), double(width), double(height)}, points);
}

// The preview's tool buttons take no focus: its print and page commands get keys.
void addPreviewKeys(QPrintPreviewDialog* preview) {
    const struct {
        const char* action;
        QKeySequence key;
    } keys[] = {{"Print", QKeySequence::Print},
                {"Next page", QKeySequence(Qt::Key_PageDown)},
                {"Previous page", QKeySequence(Qt::Key_PageUp)},
                {"First page", QKeySequence(Qt::CTRL | Qt::Key_Home)},
                {"Last page", QKeySequence(Qt::CTRL | Qt::Key_End)}};
    for (QAction* action : preview->findChildren<QAction*>())
        for (const auto& k : keys)
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", k.action)) {
                action->setShortcut(k.key);
                action->setToolTip(QStringLiteral("%1 (%2)").arg(action->text(), k.key.toString()));
            }
}

} // namespace

PrintDialog::PrintDialog(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_state(state), m_dialogs(dialogs) {
    using namespace objectNames;
    setUpWindow(this, QLatin1String(kWindow), QStringLiteral("打印设置"), WindowFrame::FixedDialog);
    setModal(false);
    setFont(songFont(12));

    QGroupBox* organisationFrame = frame(this, kOrganisationFrame, "使用单位：", 120, 855);
    m_organisationEdit = textBox(organisationFrame, QLatin1String(kOrganisationEdit), "×××公司", 240, 360,
                                 6735, 315, 10.5, false);

    QGroupBox* deviceNumberFrame = frame(this, kDeviceNumberFrame, "被测设备编号：", 1080, 855);
    deviceNumberFrame->setToolTip(QStringLiteral("被测设备名称，以便区分打印记录。"));
    m_deviceNumberEdit = textBox(deviceNumberFrame, QLatin1String(kDeviceNumberEdit), "设001-001", 240, 360,
                                 6735, 315, 10.5, false);
    m_deviceNumberEdit->setToolTip(QStringLiteral("被测设备名称，以区分打印记录。"));

    QGroupBox* dateFrame = frame(this, kDateFrame, "测试日期：", 2040, 855);
    const QString dateTip = QStringLiteral("默认值为所打印文件的最后修改日期（可更改）");
    dateFrame->setToolTip(dateTip);
    struct DatePart {
        const char* design;
        int left, width;
        const char* unit;
        int unitLeft;
    };
    const DatePart parts[5] = {{"8888", 240, 550, "年", 840},
                               {"88", 1320, 315, "月", 1680},
                               {"88", 2160, 315, "日", 2520},
                               {"88", 4200, 315, "时", 4560},
                               {"88", 5040, 315, "分", 5400}};
    for (int i = 0; i < 5; ++i) {
        m_dateEdits[i] = textBox(dateFrame, indexed(kDateEdits, i), parts[i].design, parts[i].left, 360,
                                 parts[i].width, 315, 10.5, true);
        m_dateEdits[i]->setToolTip(dateTip);
        label(dateFrame, indexed(kDateUnits, i), parts[i].unit, parts[i].unitLeft, 405, 255, 255);
    }

    QGroupBox* contentFrame = frame(this, kContentFrame, "打印内容", 3000, 1695);
    m_curvePageCheck = new QCheckBox(QStringLiteral("工况运行曲线"), contentFrame);
    m_curvePageCheck->setObjectName(QLatin1String(kCurvePageCheck));
    m_curvePageCheck->setFont(songFont(10.5));
    placeInTwips(m_curvePageCheck, 600, 480, 2055, 495);
    m_listingCheck = new QCheckBox(QStringLiteral("数据"), contentFrame);
    m_listingCheck->setObjectName(QLatin1String(kListingCheck));
    m_listingCheck->setFont(songFont(10.5));
    placeInTwips(m_listingCheck, 600, 960, 1695, 495);
    m_economicPageCheck = new QCheckBox(QStringLiteral("经济运行评价"), contentFrame);
    m_economicPageCheck->setObjectName(QLatin1String(kEconomicPageCheck));
    m_economicPageCheck->setFont(songFont(10.5));
    m_economicPageCheck->setToolTip(QStringLiteral("按“经济运行评价”窗口的设置，单独打印一页"));
    placeInTwips(m_economicPageCheck, 3360, 480, 2655, 495);
    m_rangeLabel = label(contentFrame, QLatin1String(kRangeLabel), "选定范围", 2400, 1125, 975, 255, 10.5);
    m_firstSampleEdit =
        textBox(contentFrame, QLatin1String(kFirstSampleEdit), "", 3360, 1120, 735, 270, 9, true);
    m_rangeToLabel = label(contentFrame, QLatin1String(kRangeToLabel), "To", 4200, 1120, 255, 375, 10.5);
    m_lastSampleEdit =
        textBox(contentFrame, QLatin1String(kLastSampleEdit), "", 4560, 1120, 735, 270, 9, true);
    connect(m_listingCheck, &QCheckBox::toggled, this, &PrintDialog::rangeEnabled);

    auto button = [this](const char* name, const char* caption, double left) {
        return addButton(this, QLatin1String(name), QString::fromUtf8(caption), {left, 4920, 1215, 495}, 9);
    };
    QPushButton* printButton = button(kPrintButton, "确  定", 480);
    QPushButton* previewButton = button(kPreviewButton, "预  览", 2160);
    // Most reports are mailed: the same documents as one PDF file.
    QPushButton* pdfButton = button(kPdfButton, "输出PDF", 3840);
    QPushButton* closeButton = button(kCloseButton, "关  闭", 5520);
    previewButton->setToolTip(QStringLiteral("逐页查看选定的内容打印出来的样子，可从预览窗口打印"));
    pdfButton->setToolTip(QStringLiteral("将选定的内容保存为一个 PDF 文件"));
    connect(printButton, &QPushButton::clicked, this, &PrintDialog::confirm);
    connect(previewButton, &QPushButton::clicked, this, &PrintDialog::preview);
    connect(pdfButton, &QPushButton::clicked, this, &PrintDialog::writePdf);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void PrintDialog::Load() {
    const QString path = QString::fromStdString(m_state.recordingPath.empty() ? m_state.workingRecordingPath()
                                                                              : m_state.recordingPath);
    const QFileInfo file(path);
    if (file.exists()) {
        const QDateTime modified = file.lastModified();
        const int values[5] = {modified.date().year(), modified.date().month(), modified.date().day(),
                               modified.time().hour(), modified.time().minute()};
        for (int i = 0; i < 5; ++i)
            m_dateEdits[i]->setText(QString::number(values[i]));
    } else {
        // No date to offer; printing will name the missing file.
        for (QLineEdit* box : m_dateEdits)
            box->clear();
    }
    const std::optional<ReportStretch> stretch = m_stretchSource ? m_stretchSource() : std::nullopt;
    m_firstSampleEdit->setText(QString::number(stretch ? stretch->samples.first : 1));
    m_lastSampleEdit->setText(QString::number(stretch ? stretch->samples.last : m_state.loaded.sampleCount));
    m_curvePageCheck->setToolTip(m_stretchSource ? QStringLiteral("打印分析窗口显示范围内的曲线")
                                                 : QString());
    m_curvePageCheck->setChecked(false);
    m_listingCheck->setChecked(false);
    m_economicPageCheck->setChecked(false);
    rangeEnabled(false);
}

void PrintDialog::rangeEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(m_firstSampleEdit), static_cast<QWidget*>(m_lastSampleEdit),
                       static_cast<QWidget*>(m_rangeToLabel), static_cast<QWidget*>(m_rangeLabel)})
        w->setEnabled(enabled);
}

ReportRequest PrintDialog::request() const {
    ReportRequest r;
    r.organisation = m_organisationEdit->text().toStdString();
    r.deviceNumber = m_deviceNumberEdit->text().toStdString();
    for (int i = 0; i < 5; ++i)
        r.date[i] = m_dateEdits[i]->text().toStdString();
    r.curvePage = m_curvePageCheck->isChecked();
    r.listing = m_listingCheck->isChecked();
    r.economicPage = m_economicPageCheck->isChecked();
    // The evaluation prints as its window last showed it.
    if (r.economicPage) r.economicSettings = readEconomicSettings(m_state.dataFolder);
    r.firstText = m_firstSampleEdit->text().toStdString();
    r.lastText = m_lastSampleEdit->text().toStdString();
    if (m_stretchSource) r.stretch = m_stretchSource();
    return r;
}

bool PrintDialog::prepare(ReportJob& job) {
    std::string error;
    if (job.prepare(error)) return true;
    m_dialogs.message(this, kErrorTitle, QString::fromStdString(error));
    return false;
}

bool PrintDialog::savePdf(ReportJob& job, const QString& intro) {
    const QFileInfo recording(QString::fromStdString(m_state.recordingPath));
    if (!intro.isEmpty()) m_dialogs.message(this, QStringLiteral("打印"), intro);
    const QString path = askSaveFileName(
        m_dialogs, this, QStringLiteral("输出PDF"), QStringLiteral("PDF 文件(*.pdf)"), QStringLiteral("pdf"),
        recording.dir().filePath(recording.completeBaseName() + QStringLiteral(".pdf")));
    if (path.isEmpty()) return false;
    QString error;
    bool written = false;
    {
        ReportProgress progress(this, job);
        written = writeReportPdf(job, path, error);
    }
    if (!written) {
        if (!job.cancelled()) m_dialogs.message(this, kErrorTitle, error);
        return false;
    }
    m_dialogs.message(this, QStringLiteral("打印"), QStringLiteral("报告已保存为 PDF 文件：\n%1").arg(path));
    return true;
}

void PrintDialog::confirm() {
    runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "打印"), [this] { printChosen(); });
}

void PrintDialog::writePdf() {
    runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "打印"), [this] { writeChosenPdf(); });
}

void PrintDialog::preview() {
    runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "打印"), [this] { previewChosen(); });
}

bool PrintDialog::anythingChosen(const ReportRequest& r) {
    if (r.curvePage || r.listing || r.economicPage) return true;
    m_dialogs.message(this, kErrorTitle,
                      QStringLiteral("请先选择打印内容（工况运行曲线、数据或经济运行评价）。"));
    return false;
}

void PrintDialog::previewChosen() {
    const ReportRequest r = request();
    if (!anythingChosen(r)) return;
    const auto job = std::make_shared<ReportJob>(m_state, r);
    if (!prepare(*job)) return;
    // Laid out for the printer 确  定 prints on, or for the PDF file's page.
    const std::shared_ptr<QPrinter> printer = previewPrinter(m_printJobSource());
    auto* dialog = new QPrintPreviewDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("Preview"));
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Nothing changes the recording while its pages are on view.
    dialog->setWindowModality(Qt::ApplicationModal);
    // The pages are drawn now, again when the user turns the paper, and when printing.
    connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
            [this, job, printer, dialog](QPrinter* device) {
                QString error;
                const bool completed =
                    runWithinMemory(m_dialogs, dialog, outOfMemoryMessage(m_state.currentRecordingPath(), "打印"), [&] {
                        ReportProgress progress(dialog, *job);
                        return drawReport(*job, *device, error);
                    });
                if (completed && !error.isEmpty() && !job->cancelled())
                    QMetaObject::invokeMethod(
                        dialog, [this, dialog, error] { m_dialogs.message(dialog, kErrorTitle, error); },
                        Qt::QueuedConnection);
            });
    addPreviewKeys(dialog);
    const QRect room = screen()->availableGeometry();
    dialog->resize(QSize(room.width() * 9 / 10, room.height() * 9 / 10));
    dialog->move(room.x() + room.width() / 20, room.y() + room.height() / 40);
    dialog->show();
    dialog->activateWindow();
}

void PrintDialog::printChosen() {
    const ReportRequest r = request();
    if (!r.curvePage && !r.listing && !r.economicPage) {
        close();
        return;
    }
    ReportJob job(m_state, r);
    if (!prepare(job)) return;
    const PrintJobFactory printer = m_printJobSource();
    if (!printer) {
        if (savePdf(job,
                    QStringLiteral("没有安装打印机，无法打印。\n报告可以保存为 PDF 文件，请选择保存位置。")))
            close();
        return;
    }
    QString error;
    bool printed = false;
    {
        ReportProgress progress(this, job);
        printed = printReport(job, printer, error);
    }
    if (!printed) {
        if (!job.cancelled()) m_dialogs.message(this, kErrorTitle, error);
        return;
    }
    close();
}

void PrintDialog::writeChosenPdf() {
    const ReportRequest r = request();
    if (!anythingChosen(r)) return;
    ReportJob job(m_state, r);
    if (prepare(job) && savePdf(job, QString())) close();
}

// The outer size is fixed; what the window frame takes comes off the client area.
void PrintDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fixOuterSize(this, kOuterWidth, kOuterHeight);
}

} // namespace keln
