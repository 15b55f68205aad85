#include "survey/ui/CompareWindow.h"

#include "app/AppState.h"
#include "motor/EconomicSettingsFile.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/WindowParts.h"
#include "platform/ReplacementFile.h"
#include "report/ui/ReportOutput.h"
#include "survey/ComparisonChart.h"
#include "survey/ComparisonPage.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace keln {

namespace {
const QString kErrorTitle = QStringLiteral("错误警告！！！");
constexpr const char* kSideNames[2] = {"更换前", "更换后"};
} // namespace

CompareWindow::CompareWindow(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_state(state), m_dialogs(dialogs) {
    setUpWindow(this, QStringLiteral("CompareWindow"), QStringLiteral("对比两个记录"),
                WindowFrame::SizeableDialog);
    setModal(false);
    QGridLayout* files = buildFileRows();
    buildResults();
    QHBoxLayout* buttons = buildButtons();

    auto* columns = new QHBoxLayout;
    columns->addWidget(m_table, 2);
    columns->addWidget(m_chart, 3);
    auto* all = new QVBoxLayout(this);
    all->addLayout(files);
    all->addLayout(columns, 1);
    all->addWidget(m_saving);
    all->addLayout(buttons);
}

// The two recordings' boxes with their 选择… buttons, and 对 比 beside them.
QGridLayout* CompareWindow::buildFileRows() {
    auto* files = new QGridLayout;
    for (int side = 0; side < 2; ++side) {
        auto* label = new QLabel(QString::fromUtf8(kSideNames[side]) +
                                     (side ? QStringLiteral("(&A)：") : QStringLiteral("(&B)：")),
                                 this);
        m_files[side] = new QLineEdit(this);
        m_files[side]->setObjectName(side ? QStringLiteral("AfterFile") : QStringLiteral("BeforeFile"));
        label->setBuddy(m_files[side]);
        m_choose[side] = new QPushButton(QStringLiteral("选择…"), this);
        m_choose[side]->setObjectName(side ? QStringLiteral("AfterButton") : QStringLiteral("BeforeButton"));
        m_choose[side]->setAutoDefault(false);
        connect(m_choose[side], &QPushButton::clicked, this, [this, side] { choose(side); });
        files->addWidget(label, side, 0);
        files->addWidget(m_files[side], side, 1);
        files->addWidget(m_choose[side], side, 2);
    }
    m_compare = new QPushButton(QStringLiteral("对  比"), this);
    m_compare->setObjectName(QStringLiteral("CompareButton"));
    m_compare->setDefault(true);
    connect(m_compare, &QPushButton::clicked, this, &CompareWindow::compareBoxes);
    files->addWidget(m_compare, 0, 3, 2, 1);
    return files;
}

// The figures side by side, the saving line and the load-rate chart.
void CompareWindow::buildResults() {
    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("CompareTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), QString::fromUtf8(kSideNames[0]), QString::fromUtf8(kSideNames[1])});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setWordWrap(true);

    m_saving = new QLabel(this);
    m_saving->setObjectName(QStringLiteral("SavingLine"));
    m_saving->setWordWrap(true);
    QFont bold = m_saving->font();
    bold.setBold(true);
    m_saving->setFont(bold);

    m_chart = new PictureBox(this);
    m_chart->setObjectName(QStringLiteral("CompareChart"));
    m_chart->setMinimumSize(300, 200);
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_chart->installEventFilter(this);
}

QHBoxLayout* CompareWindow::buildButtons() {
    m_pdf = new QPushButton(QStringLiteral("输出PDF(&P)…"), this);
    m_pdf->setObjectName(QStringLiteral("PdfButton"));
    m_pdf->setAutoDefault(false);
    m_pdf->setEnabled(false);
    connect(m_pdf, &QPushButton::clicked, this, &CompareWindow::writePdf);
    m_print = new QPushButton(QStringLiteral("打  印"), this);
    m_print->setObjectName(QStringLiteral("PrintButton"));
    m_print->setAutoDefault(false);
    m_print->setEnabled(false);
    connect(m_print, &QPushButton::clicked, this, &CompareWindow::print);
    m_close = new QPushButton(QStringLiteral("关  闭"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pdf);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    return buttons;
}

CompareWindow::~CompareWindow() {
    m_job.stop();
}

void CompareWindow::choose(int side) {
    FileDialogRequest request;
    request.title = QStringLiteral("选择%1的记录").arg(QString::fromUtf8(kSideNames[side]));
    request.filter = QStringLiteral("电动机经济运行(*.KLN *.kln)");
    request.mustExist = true;
    request.directory = QFileInfo(m_files[side]->text()).absolutePath();
    const QString file = m_dialogs.openFileName(this, request);
    if (!file.isEmpty()) m_files[side]->setText(QDir::toNativeSeparators(file));
}

void CompareWindow::compare(const QString& before, const QString& after) {
    m_files[0]->setText(QDir::toNativeSeparators(before));
    m_files[1]->setText(QDir::toNativeSeparators(after));
    compareBoxes();
}

void CompareWindow::compareBoxes() {
    for (int side = 0; side < 2; ++side)
        if (m_files[side]->text().trimmed().isEmpty()) {
            m_dialogs.message(this, kErrorTitle,
                              QStringLiteral("请先选择%1的记录。").arg(QString::fromUtf8(kSideNames[side])));
            m_files[side]->setFocus();
            return;
        }
    m_job.stop();
    m_entries = {};
    std::string error;
    const EconomicSettings settings = readEconomicSettings(m_state.dataFolder, &error);
    if (!error.empty())
        m_dialogs.message(this, kErrorTitle,
                          QString::fromStdString(error) + QStringLiteral("\r\n本次对比使用默认设置。"));
    std::vector<std::string> files;
    for (QLineEdit* box : m_files)
        files.push_back(QDir::fromNativeSeparators(box->text().trimmed()).toStdString());
    m_job.start([files, settings](BackgroundJob<Handover>::Channel& channel) {
        evaluateSurveyEntries(
            files, settings, nullptr,
            [&](std::size_t side, SurveyEntry&& entry) {
                channel.hand([&](Handover& finished) { finished[side] = std::move(entry); });
            },
            channel.stopFlag(), 2);
    });
    m_compare->setEnabled(false);
    m_pdf->setEnabled(false);
    m_print->setEnabled(false);
    m_saving->setText(QStringLiteral("正在读取两个记录…"));
}

void CompareWindow::takeFinished() {
    bool ended = false;
    m_job.take([&](Handover& finished, bool returned) {
        if (!returned) return;
        m_entries = std::move(finished);
        ended = true;
    });
    if (!ended) return;
    m_job.finish();
    m_compare->setEnabled(true);
    showComparison();
}

void CompareWindow::showComparison() {
    m_table->setRowCount(0);
    if (!done()) {
        m_saving->clear();
        drawChart();
        return;
    }
    const EconomicVerdict& before = m_entries[0]->verdict;
    const EconomicVerdict& after = m_entries[1]->verdict;
    const RecordingComparison comparison = compareRecordings(before, after);
    const std::vector<ComparisonRow> rows = comparisonRows(before, after, comparison);
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        m_table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[r].name)));
        for (int side = 0; side < 2; ++side) {
            auto* item = new QTableWidgetItem(QString::fromStdString(side ? rows[r].after : rows[r].before));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, side + 1, item);
        }
    }
    m_table->resizeRowsToContents();
    m_saving->setText(QString::fromStdString(comparisonSavingLine(comparison, before.settings)));
    m_pdf->setEnabled(true);
    m_print->setEnabled(true);
    drawChart();
}

void CompareWindow::drawChart() {
    DrawingSurface& s = m_chart->surface();
    s.clear();
    if (!done()) return;
    drawLoadRateComparison(s, m_entries[0]->verdict, m_entries[1]->verdict, 0, 0, s.width(), s.height());
}

bool CompareWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chart && event->type() == QEvent::Resize) drawChart();
    return QDialog::eventFilter(watched, event);
}

std::function<bool(DrawingSurface&, std::string&)> CompareWindow::pageDrawing() const {
    return [before = *m_entries[0], after = *m_entries[1]](DrawingSurface& page, std::string&) {
        printComparisonPage(page, before.file, before.verdict, after.file, after.verdict);
        return true;
    };
}

void CompareWindow::writePdf() {
    askAndWritePdf();
}

void CompareWindow::print() {
    if (!done()) return;
    printOrWritePdf(m_dialogs, this, m_printJobSource(), QStringLiteral("电动机改造前后对比"), pageDrawing(),
                    [this] { return askAndWritePdf(); });
}

QString CompareWindow::askAndWritePdf() {
    if (!done()) return {};
    const QString file = askSaveFileName(m_dialogs, this, QStringLiteral("输出对比报告（PDF）"),
                                         QStringLiteral("PDF 文件(*.pdf)"), QStringLiteral("pdf"));
    if (file.isEmpty()) return {};
    const SurveyEntry& before = *m_entries[0];
    const SurveyEntry& after = *m_entries[1];
    // Neither recording may be lost under the PDF.
    if (const std::string refused =
            writeTargetRefusal(pathFromUtf8(file.toStdString()), pathFromUtf8(after.file));
        !refused.empty()) {
        m_dialogs.message(this, kErrorTitle,
                          QStringLiteral("无法写入 PDF 文件“%1”：%2。")
                              .arg(QDir::toNativeSeparators(file), QString::fromStdString(refused)));
        return {};
    }
    QString error;
    if (!writePagesPdf(file, QStringLiteral("电动机改造前后对比"), pageDrawing(), error,
                       pathFromUtf8(before.file))) {
        m_dialogs.message(this, kErrorTitle, error);
        return {};
    }
    return file;
}

} // namespace keln
