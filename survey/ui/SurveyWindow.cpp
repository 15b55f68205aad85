/*
 * Surveys a folder of recordings and shows one table row per recording. survey() lists and
 * evaluates the recordings on a background job, which hands each finished SurveyEntry over through
 * a Handover. takeFinished(), rerun by a zero-interval single-shot timer while entries wait, moves
 * them in bites into m_entries, the running totals and the SurveyTableModel; an entry's index in
 * m_entries is its number in the model. fitColumns() sizes the columns from text widths measured
 * once per row by measureRows() and a TextWidths cache, until the user drags a column. The
 * exports, the summary report and the comparison all read the rows the table shows, in its order.
 */
#include "survey/ui/SurveyWindow.h"

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "base/NumberText.h"
#include "motor/EconomicSettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MemoryGuard.h"
#include "platform/qt/WindowParts.h"
#include "platform/SheetTable.h"
#include "report/ui/ReportOutput.h"
#include "survey/PlantSummaryPage.h"
#include "survey/SurveyTable.h"
#include "survey/ui/SurveyTableModel.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace keln {

namespace {

// The title of every error message this window shows.
const QString kErrorTitle = QStringLiteral("错误警告！！！");

// A negative decimals asks for formatExact; otherwise the value is fixed to that many places, as
// showTotals uses 0 for energy and 2 for money.
QString figureText(double value, int decimals) {
    return QString::fromStdString(decimals < 0 ? formatExact(value) : formatFixed(value, decimals));
}

// The rows the zone filter keeps: all, a zone, no verdict, or not evaluated.
enum FilterChoice { AllRows = 0, ZoneRows = 1, NoVerdictRows = 5, FailedRows = 6 };
// The zone filter's items are, in order: all, these four zones, no verdict, then not evaluated. So
// an item index from ZoneRows to ZoneRows + 3 picks kFilterZones[index - ZoneRows].
constexpr LoadZone kFilterZones[4] = {LoadZone::Economic, LoadZone::General, LoadZone::NonEconomic,
                                      LoadZone::Overload};

// Not evaluated means the verdict is not ok; no verdict means ok but without a zone. A zone choice
// keeps only entries whose zone equals it; for example, choice 3 compares against kFilterZones[2],
// NonEconomic.
bool keptBy(int choice, const SurveyEntry& e) {
    if (choice == AllRows) return true;
    if (choice == FailedRows) return !e.verdict.ok;
    if (choice == NoVerdictRows) return e.verdict.ok && !e.verdict.zone;
    return e.verdict.zone && *e.verdict.zone == kFilterZones[choice - ZoneRows];
}

// The columns that step aside, first to last, where the window is too narrow for all:
// they tell least about how a motor runs. Any of them is shown again from the header's
// menu.
constexpr SurveyColumn kColumnsToSpare[] = {
    SurveyColumn::Start,         SurveyColumn::Grade2012,        SurveyColumn::Poles,
    SurveyColumn::RatedVoltage,  SurveyColumn::Duration,         SurveyColumn::ClassEstimate,
    SurveyColumn::OverloadShare, SurveyColumn::NonEconomicShare, SurveyColumn::GeneralShare,
    SurveyColumn::EconomicShare, SurveyColumn::EfficiencyAtMean,
};

// A heading in lines: the title broken into `lines` parts of about equal length, the
// unit on a line of its own.
QString headingInLines(SurveyColumn column, int lines) {
    // The part from " (" on is the unit. Without it, find gives npos, the whole heading is the
    // title, and no unit line is added.
    const std::string heading = surveyHeading(column);
    const std::size_t unitAt = heading.find(" (");
    const QString title = QString::fromStdString(heading.substr(0, unitAt));
    QStringList parts;
    // The rounded-up share of the title per line: a 7-character title in 3 lines gives per 3, so
    // the parts are 3, 3 and 1 characters. One line keeps the title whole, and an empty title
    // gives no parts.
    const qsizetype per = (title.size() + lines - 1) / lines;
    for (qsizetype from = 0; from < title.size(); from += per)
        parts << title.mid(from, per);
    // unitAt + 1 skips the space, so the unit line starts at its parenthesis.
    if (unitAt != std::string::npos) parts << QString::fromStdString(heading.substr(unitAt + 1));
    return parts.join(QLatin1Char('\n'));
}

// The widest line of a text of several lines.
int widestLine(const QFontMetrics& metrics, const QString& text) {
    // The header shows the lines stacked, so the heading needs only its widest line.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

// Widths of texts at a font, measured only where they matter. Shaping a text (kerning,
// ligatures) sets its characters no further apart than their own advances, which are
// looked up once each: a text whose characters side by side are no wider than a width
// is not measured against it.
class TextWidths {
public:
    // m_exact measures whole shaped texts, and m_characters gives the per-character advances
    // summed in widen(). The cached advances belong to this font only.
    explicit TextWidths(const QFontMetrics& metrics) : m_exact(metrics), m_characters(metrics) {}
    // measureRows() builds a new TextWidths when the table's font changes, since cached advances
    // from another font would mislead.
    bool measures(const QFontMetrics& metrics) const { return metrics == m_exact; }
    // The greater of width and the text's width.
    int widen(int width, const QString& text) {
        qreal side = 0;
        for (const QChar ch : text) {
            // Half of a surrogate pair has no advance of its own in the table, so such a text is
            // measured whole.
            if (ch.isSurrogate()) return std::max(width, m_exact.horizontalAdvance(text));
            // The table holds one slot per UTF-16 unit; -1 marks an advance not yet looked up.
            float& advance = m_advances[ch.unicode()];
            if (advance < 0) advance = static_cast<float>(m_characters.horizontalAdvance(ch));
            side += advance;
        }
        // For example, with width 80 and advances summing to 72.4, qRound gives 72, so 80 is
        // returned without shaping the text.
        if (qRound(side) <= width) return width;
        return std::max(width, m_exact.horizontalAdvance(text));
    }

private:
    QFontMetrics m_exact;
    QFontMetricsF m_characters;
    // 65536 slots, one for every non-surrogate UTF-16 unit.
    std::vector<float> m_advances = std::vector<float>(0x10000, -1.0f); // by character, once known
};

// The rows are built top to bottom: the folder row, the progress and filter row, the table, the
// totals line, then the buttons.
SurveyWindow::SurveyWindow(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_state(state), m_dialogs(dialogs) {
    setUpWindow(this, QStringLiteral("SurveyWindow"), QStringLiteral("测试汇总"),
                WindowFrame::SizeableDialog);
    setModal(false);
    QHBoxLayout* top = buildFolderRow();
    QHBoxLayout* progress = buildProgressRow();
    buildTable();
    m_totalsLine = new QLabel(this);
    m_totalsLine->setObjectName(QStringLiteral("SurveyTotals"));
    m_totalsLine->setWordWrap(true);
    m_totalsLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QHBoxLayout* buttons = buildButtons();
    m_nextTurn = new QTimer(this);
    m_nextTurn->setSingleShot(true);
    // A zero interval makes the next turn of takeFinished run only once the event loop has handled
    // the events already waiting, so the window keeps answering between bites.
    m_nextTurn->setInterval(0);
    connect(m_nextTurn, &QTimer::timeout, this, &SurveyWindow::takeFinished);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(progress);
    all->addWidget(m_table, 1);
    all->addWidget(m_totalsLine);
    all->addLayout(buttons);

    // Shows the empty totals before any survey.
    showTotals();
}

QHBoxLayout* SurveyWindow::buildFolderRow() {
    auto* folderLabel = new QLabel(QStringLiteral("文件夹(&F)："), this);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("SurveyFolder"));
    // Only chooseFolder() and survey() set the field, in native separators.
    m_folder->setReadOnly(true);
    folderLabel->setBuddy(m_folder);
    m_choose = new QPushButton(QStringLiteral("选择文件夹(&O)…"), this);
    m_choose->setObjectName(QStringLiteral("ChooseFolderButton"));
    connect(m_choose, &QPushButton::clicked, this, &SurveyWindow::chooseFolder);
    auto* top = new QHBoxLayout;
    top->addWidget(folderLabel);
    top->addWidget(m_folder, 1);
    top->addWidget(m_choose);
    return top;
}

// The progress, 取 消 and the zone filter.
QHBoxLayout* SurveyWindow::buildProgressRow() {
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("SurveyProgress"));
    // A range of 0..1 at 0 shows an empty bar before any survey; survey() switches it to busy.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_cancel = new QPushButton(QStringLiteral("取 消"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, &SurveyWindow::cancel);

    auto* filterLabel = new QLabel(QStringLiteral("运行区(&Z)："), this);
    m_zoneFilter = new QComboBox(this);
    m_zoneFilter->setObjectName(QStringLiteral("ZoneFilter"));
    m_zoneFilter->addItem(QStringLiteral("全部"));
    for (const LoadZone zone : kFilterZones)
        m_zoneFilter->addItem(QString::fromUtf8(loadZoneName(zone)));
    m_zoneFilter->addItem(QStringLiteral("无结论"));
    m_zoneFilter->addItem(QStringLiteral("无法评价"));
    filterLabel->setBuddy(m_zoneFilter);
    // Each change of zone installs the filter again, so the model re-applies it with the new
    // choice.
    connect(m_zoneFilter, &QComboBox::currentIndexChanged, this, &SurveyWindow::applyFilter);
    auto* progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_cancel);
    progress->addSpacing(12);
    progress->addWidget(filterLabel);
    progress->addWidget(m_zoneFilter);
    return progress;
}

void SurveyWindow::buildTable() {
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("SurveyTable"));
    // The model is parented to the table and is deleted with it.
    m_rows = new SurveyTableModel(m_table);
    m_table->setModel(m_rows);
    // The filter is in place before any row is added.
    applyFilter();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSortingEnabled(true);
    // With sorting enabled, this calls the model's sort(), so rows arrive sorted by file.
    m_table->sortByColumn(static_cast<int>(SurveyColumn::File), Qt::AscendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setWordWrap(false);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // m_fitting is set while fitColumns() or showColumn() resize or hide sections. Any other
        // resize is the user's, and from then on fitColumns() leaves the widths alone.
        if (!m_fitting) m_sizedByUser = true;
    });
    // The sorted column's heading takes its arrow.
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &SurveyWindow::fitColumns);
    m_table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &SurveyWindow::chooseColumns);
    // Enter or a double-click on a row.
    connect(m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Guards against an index past the rows shown.
        if (!index.isValid() || index.row() >= m_rows->rowCount()) return;
        const std::size_t entry = m_rows->entryAt(index.row());
        // The entry number comes from the model; the bounds check keeps a stale number from
        // reading past m_entries.
        if (entry < m_entries.size()) Q_EMIT analyseRequested(QString::fromStdString(m_entries[entry].file));
    });
}

QHBoxLayout* SurveyWindow::buildButtons() {
    m_exportCsv = new QPushButton(QStringLiteral("导出CSV(&C)…"), this);
    m_exportCsv->setObjectName(QStringLiteral("ExportCsvButton"));
    connect(m_exportCsv, &QPushButton::clicked, this, &SurveyWindow::exportCsv);
    m_exportWorkbook = new QPushButton(QStringLiteral("导出xlsx(&X)…"), this);
    m_exportWorkbook->setObjectName(QStringLiteral("ExportWorkbookButton"));
    connect(m_exportWorkbook, &QPushButton::clicked, this, &SurveyWindow::exportWorkbook);
    m_summary = new QPushButton(QStringLiteral("汇总报告PDF(&R)…"), this);
    m_summary->setObjectName(QStringLiteral("SummaryPdfButton"));
    connect(m_summary, &QPushButton::clicked, this, &SurveyWindow::writeSummaryPdf);
    m_printSummary = new QPushButton(QStringLiteral("打印汇总报告(&P)"), this);
    m_printSummary->setObjectName(QStringLiteral("SummaryPrintButton"));
    connect(m_printSummary, &QPushButton::clicked, this, &SurveyWindow::printSummary);
    m_compare = new QPushButton(QStringLiteral("对比所选两个记录(&B)"), this);
    m_compare->setObjectName(QStringLiteral("CompareButton"));
    m_compare->setToolTip(QStringLiteral("选中两行，上面一行作为更换前，下面一行作为更换后"));
    connect(m_compare, &QPushButton::clicked, this, &SurveyWindow::compareSelected);
    m_close = new QPushButton(QStringLiteral("关  闭"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // No button turns into the dialog's default, so Enter on a row is not taken as a click on a
    // button.
    for (QPushButton* b :
         {m_choose, m_cancel, m_exportCsv, m_exportWorkbook, m_summary, m_printSummary, m_compare, m_close})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_exportCsv);
    buttons->addWidget(m_exportWorkbook);
    buttons->addWidget(m_summary);
    buttons->addWidget(m_printSummary);
    buttons->addWidget(m_compare);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    return buttons;
}

SurveyWindow::~SurveyWindow() {
    // The recordings under way finish; none is begun.
    m_job.stop();
}

// Starts the dialog in the folder last surveyed. An empty answer, as when the dialog is cancelled,
// changes nothing.
void SurveyWindow::chooseFolder() {
    FileDialogRequest request;
    request.title = QStringLiteral("选择要汇总的记录文件夹");
    request.directory = m_folder->text();
    const QString folder = m_dialogs.folderName(this, request);
    if (!folder.isEmpty()) survey(folder);
}

void SurveyWindow::survey(const QString& folder) {
    // The previous job stops before its state is cleared, so none of its entries lands in the new
    // survey.
    m_job.stop();
    const std::filesystem::path path = pathFromUtf8(folder.toStdString());
    // This overload reports errors through ec instead of throwing. If the folder is missing, the
    // previous survey stays as it was.
    if (std::error_code ec; !std::filesystem::is_directory(path, ec)) {
        m_dialogs.message(this, kErrorTitle,
                          QStringLiteral("找不到文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_surveyedFolder = folder.toStdString();
    m_entries.clear();
    m_rows->clear(m_surveyedFolder);
    m_shownRows = 0;
    m_sinceShown.invalidate();
    // Widths measured for the old rows would keep columns too wide for the new ones.
    std::fill(m_widestText.begin(), m_widestText.end(), 0);
    m_sizedByUser = false;
    m_totals = {};
    m_cancelled = false;

    std::string error;
    const EconomicSettings settings = readEconomicSettings(m_state.dataFolder, &error);
    // A settings error is reported but does not stop the survey; it goes on with the settings
    // returned.
    if (!error.empty())
        m_dialogs.message(this, kErrorTitle,
                          QString::fromStdString(error) + QStringLiteral("\r\n本次汇总使用默认设置。"));
    SurveyAdvice advice;
    advice.motorPriceYuan = settings.motorPriceYuan;
    // Loading the motor library runs under the memory guard; if it fails, advice keeps its library
    // as constructed.
    runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "汇总"),
                    [&] { advice.library = loadMotorLibraryTable(m_state.dataFolder.directory()); });

    // Everything the job needs is captured by value, since it runs on another thread after this
    // call returns.
    m_job.start([path, settings, advice = std::move(advice)](BackgroundJob<Handover>::Channel& channel) {
        const SurveyFiles found = surveyFiles(path);
        channel.hand([&](Handover& handover) {
            // The total counts the problems too, and these are handed over at once as finished
            // entries. The progress can then reach the total as recordings finish.
            handover.total = found.recordings.size() + found.problems.size();
            handover.listed = true;
            for (const auto& [where, reason] : found.problems)
                handover.finished.push_back(surveyProblemEntry(where, reason, true));
        });
        std::vector<std::string> files;
        files.reserve(found.recordings.size());
        for (const std::filesystem::path& p : found.recordings)
            files.push_back(pathToUtf8(p));
        // Each evaluated entry is handed over on its own as soon as it is done. The stop flag is
        // what cancel() sets through requestStop().
        evaluateSurveyEntries(
            files, settings, &advice,
            [&](std::size_t, SurveyEntry&& entry) {
                channel.hand([&](Handover& handover) { handover.finished.push_back(std::move(entry)); });
            },
            channel.stopFlag());
    });
    m_cancel->setEnabled(true);
    m_choose->setEnabled(false);
    // A 0..0 range shows the bar as busy; takeFinished() sets the real range once the handover is
    // listed.
    m_progress->setRange(0, 0); // busy until the folder is listed
    showTotals();
}

void SurveyWindow::cancel() {
    if (!m_job.running()) return;
    // Only asks the job to stop; takeFinished() still drains what was handed over and ends the
    // run.
    m_job.requestStop();
    // Makes the totals line say the survey was cut short.
    m_cancelled = true;
    m_cancel->setEnabled(false);
}

void SurveyWindow::takeFinished() {
    // A turn takes rows in small bites for a few milliseconds; where more wait, the next
    // turn follows as soon as the window has answered. The table, the totals and the
    // progress show what was taken a few times a second and at the end: each showing
    // costs a pass over the rows and a repaint, whatever the rows it brings.
    constexpr qint64 kTurnMs = 5;
    constexpr qint64 kShowEveryMs = 100;
    constexpr std::size_t kRowsPerBite = 25;
    QElapsedTimer turn;
    turn.start();
    bool ended = false, listed = false, waiting = false;
    std::size_t total = 0;
    do {
        std::vector<SurveyEntry> taken;
        // The bite holds at most 25 entries. ended needs both the returned flag and an empty
        // queue, so nothing handed over is lost when the job ends.
        m_job.take([&](Handover& handover, bool returned) {
            while (!handover.finished.empty() && taken.size() < kRowsPerBite) {
                taken.push_back(std::move(handover.finished.front()));
                handover.finished.pop_front();
            }
            waiting = !handover.finished.empty();
            ended = returned && !waiting;
            listed = handover.listed;
            total = handover.total;
        });
        // Once the total is known, room for all rows is reserved once; the capacity check keeps
        // later turns from reserving again.
        if (listed && m_entries.capacity() < total) {
            m_entries.reserve(total);
            m_rows->reserve(total);
        }
        for (SurveyEntry& entry : taken) {
            // The totals take the entry before it is moved. The model works out its row from the
            // stored copy in m_entries.
            m_totals.add(entry);
            m_entries.push_back(std::move(entry));
            m_rows->add(m_entries.back());
        }
    } while (waiting && turn.elapsed() < kTurnMs);
    // max with 1 keeps an empty folder from giving a 0..0 range, which would show the bar as busy
    // forever.
    if (listed) m_progress->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
    // Shows new rows at the end, on the first showing, or once 100 ms have passed; rows arriving
    // over one second give about ten showings.
    if (m_entries.size() > m_shownRows &&
        (ended || !m_sinceShown.isValid() || m_sinceShown.hasExpired(kShowEveryMs))) {
        m_rows->placeAdded();
        // Only the rows added since the last showing are measured. The columns are refitted only
        // if some column's widest text grew.
        if (measureRows(m_shownRows)) fitColumns();
        m_shownRows = m_entries.size();
        m_sinceShown.start();
        showTotals();
        if (listed) m_progress->setValue(static_cast<int>(m_entries.size()));
    }
    // More entries wait, so another turn follows after the window has handled its events.
    if (waiting) m_nextTurn->start();
    if (ended) {
        m_job.finish();
        m_cancel->setEnabled(false);
        m_choose->setEnabled(true);
        // Shown again after finish(), so the totals line reflects the job's final state even when
        // no new rows came in this turn.
        showTotals();
    }
}

// Widens each column's widest text by the rows from first on, using the whole texts from the
// model, and returns whether any column grew.
bool SurveyWindow::measureRows(std::size_t first) {
    const QFontMetrics metrics = m_table->fontMetrics();
    if (!m_textWidths || !m_textWidths->measures(metrics)) m_textWidths = std::make_unique<TextWidths>(metrics);
    bool grew = false;
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        int& widest = m_widestText[static_cast<std::size_t>(c)];
        const int before = widest;
        for (std::size_t entry = first; entry < m_entries.size(); ++entry)
            widest = m_textWidths->widen(widest, m_rows->text(entry, c));
        grew = grew || widest != before;
    }
    return grew;
}

// The room for the columns follows the table's width, so a resize refits them.
void SurveyWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitColumns();
}

void SurveyWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitColumns();
}

void SurveyWindow::fitColumns() {
    // Once the user has dragged a column, the widths are theirs until the next survey.
    if (m_sizedByUser) return;
    QHeaderView* header = m_table->horizontalHeader();
    // Room for the vertical scroll bar is kept whether it shows or not: the columns must
    // not spill over when the rows come to fill the table.
    const int room =
        m_table->width() - 2 * m_table->frameWidth() - m_table->verticalScrollBar()->sizeHint().width();
    // Before the first layout the table may have no width yet.
    if (room <= 0) return;
    const QFontMetrics cells = m_table->fontMetrics(), headings = header->fontMetrics();
    const QStyle* style = m_table->style();
    // What a cell and a heading add to their text: the item's margins and the grid line;
    // the header's margins, and in the sorted column its arrow.
    const int cellPadding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 1;
    const int headingPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const int sorted = header->sortIndicatorSection();
    const auto headingWidth = [&](int c, int lines) {
        return widestLine(headings, headingInLines(static_cast<SurveyColumn>(c), lines)) + headingPadding +
               (c == sorted ? arrow : 0);
    };
    constexpr int kMostLines = 3;
    struct Need {
        int wide = 0;   // the text whole, the heading on its title's line and its unit's
        int narrow = 0; // the least: a figure whole, a text a few characters, the heading in lines
        bool shortenable = false;
    };
    std::vector<Need> needs(kSurveyColumnCount);
    // shortest is three characters and an ellipsis; longest is 24 of the same character. They
    // bound how far a shortenable text shrinks and grows.
    const int shortest = cells.horizontalAdvance(QStringLiteral("中中中…")) + cellPadding;
    const int longest = cells.horizontalAdvance(QString(24, QChar(0x4E2D))) + cellPadding;
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        Need& n = needs[static_cast<std::size_t>(c)];
        const int text = m_widestText[static_cast<std::size_t>(c)] + cellPadding;
        n.shortenable = surveyTextMayShorten(static_cast<SurveyColumn>(c));
        // A text column asks at most longest and gives way down to shortest; a figure column
        // always asks for its whole text. For example, a 400 px text with a 120 px heading and
        // longest 300 gives wide 300.
        n.wide = std::max(n.shortenable ? std::min(text, longest) : text, headingWidth(c, 1));
        n.narrow = std::max(n.shortenable ? std::min(text, shortest) : text, headingWidth(c, kMostLines));
    }
    // Where even the least of every column is too wide, the columns that tell least about
    // a motor's running step aside, first to last, unless the user asked for them.
    std::vector<bool> shown(kSurveyColumnCount);
    for (int c = 0; c < kSurveyColumnCount; ++c)
        shown[static_cast<std::size_t>(c)] = m_columnsAsked.value(c, true);
    const auto total = [&](auto width) {
        int sum = 0;
        for (int c = 0; c < kSurveyColumnCount; ++c)
            if (shown[static_cast<std::size_t>(c)]) sum += width(needs[static_cast<std::size_t>(c)]);
        return sum;
    };
    // The narrow total is checked before each column is hidden, so columns step aside only until
    // the rest fit. A column the user chose either way is never touched.
    for (const SurveyColumn c : kColumnsToSpare) {
        if (total([](const Need& n) { return n.narrow; }) <= room) break;
        if (!m_columnsAsked.contains(static_cast<int>(c))) shown[static_cast<std::size_t>(c)] = false;
    }
    const int wide = total([](const Need& n) { return n.wide; });
    const int narrow = total([](const Need& n) { return n.narrow; });
    std::vector<int> widths(kSurveyColumnCount, 0);
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        if (!shown[static_cast<std::size_t>(c)]) continue;
        const Need& n = needs[static_cast<std::size_t>(c)];
        int& width = widths[static_cast<std::size_t>(c)];
        // With wide 1000, narrow 600 and room 800, the middle case scales each column's extra by
        // 0.5, so a column of 90..150 gets 120. With room 500, the last case scales every narrow
        // width by 500/600.
        if (wide <= room) {
            // Room to spare goes to the texts that may want it.
            const int texts = total([](const Need& need) { return need.shortenable ? 1 : 0; });
            // The leftover room is split evenly among the shown text columns; integer division
            // leaves up to texts - 1 pixels unused. With no text column, each column keeps its
            // wide width.
            width = n.wide + (n.shortenable && texts ? (room - wide) / texts : 0);
        } else if (narrow <= room) {
            // Each column gives up the same share of what it has beyond its least.
            width = n.narrow + static_cast<int>((n.wide - n.narrow) *
                                                (static_cast<double>(room - narrow) / (wide - narrow)));
        } else {
            width = static_cast<int>(n.narrow * (static_cast<double>(room) / narrow));
        }
    }
    // Hiding and resizing sections here emits sectionResized; the flag keeps that from counting as
    // the user's sizing.
    m_fitting = true;
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        const bool show = shown[static_cast<std::size_t>(c)];
        header->setSectionHidden(c, !show);
        if (!show) continue;
        const int width = widths[static_cast<std::size_t>(c)];
        int lines = 1;
        // The fewest lines, up to three, whose widest line fits the column's width.
        while (lines < kMostLines && headingWidth(c, lines) > width)
            ++lines;
        const QString label = headingInLines(static_cast<SurveyColumn>(c), lines);
        // The heading is set only when its lines differ, so refitting does not announce unchanged
        // headings.
        if (m_rows->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() != label)
            m_rows->setHeaderData(c, Qt::Horizontal, label, Qt::DisplayRole);
        header->resizeSection(c, width);
    }
    m_fitting = false;
}

void SurveyWindow::chooseColumns(const QPoint& at) {
    QMenu menu(this);
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        QAction* entry = menu.addAction(QString::fromStdString(surveyHeading(static_cast<SurveyColumn>(c))));
        // A checkable action flips its check when triggered, so isChecked() on the chosen action
        // is the state the user asked for.
        entry->setCheckable(true);
        entry->setChecked(!m_table->horizontalHeader()->isSectionHidden(c));
        entry->setData(c);
    }
    const QAction* chosen = menu.exec(m_table->horizontalHeader()->mapToGlobal(at));
    // A dismissed menu returns null and changes nothing.
    if (chosen) showColumn(chosen->data().toInt(), chosen->isChecked());
}

void SurveyWindow::showColumn(int column, bool show) {
    // The choice is remembered, so fitColumns() neither hides an asked column nor shows one the
    // user hid.
    m_columnsAsked.insert(column, show);
    // Hiding a section may emit sectionResized; the flag keeps the user's widths from being taken
    // as set.
    m_fitting = true;
    m_table->horizontalHeader()->setSectionHidden(column, !show);
    m_fitting = false;
    fitColumns();
}

void SurveyWindow::applyFilter() {
    // The combo's index is read at each call, and the entry number indexes m_entries directly.
    m_rows->setFilter([this](std::size_t entry) { return keptBy(m_zoneFilter->currentIndex(), m_entries[entry]); });
}

void SurveyWindow::showTotals() {
    const SurveyTotals& t = m_totals;
    QString line = QStringLiteral("合计：记录 %1 个（无法评价 %2 个，有结论的电机 %3 台）；年用电量 %4 kWh；"
                                  "年损耗费用 %5 元；节约潜力：综合节电 %6 kWh/年，电费 %7 元/年")
                       .arg(t.recordings)
                       .arg(t.failed)
                       .arg(t.withVerdict)
                       .arg(figureText(t.yearlyEnergyKwh, 0), figureText(t.yearlyLossCost, 2),
                            figureText(t.savingKwh, 0), figureText(t.savingYuan, 2));
    // The running mark wins over the cancelled one while the job still runs.
    if (m_job.running())
        line += QStringLiteral("（汇总中…）");
    else if (m_cancelled)
        line += QStringLiteral("（已取消，未汇总全部记录）");
    m_totalsLine->setText(line);
}

std::vector<const SurveyEntry*> SurveyWindow::entriesInTableOrder() const {
    // The pointers are into m_entries and hold only until it is cleared or grows.
    std::vector<const SurveyEntry*> shown;
    shown.reserve(m_rows->shownEntries().size());
    for (const std::size_t entry : m_rows->shownEntries())
        shown.push_back(&m_entries[entry]);
    return shown;
}

bool SurveyWindow::isSurveyedRecording(const QString& file) {
    const std::filesystem::path target = pathFromUtf8(file.toStdString());
    // equivalent() compares files, not path strings; for a file that does not exist yet it reports
    // false through ec, so new files pass.
    for (const SurveyEntry& e : m_entries)
        if (std::error_code ec; std::filesystem::equivalent(pathFromUtf8(e.file), target, ec)) {
            // The refusal is reported here, so callers only stop.
            m_dialogs.message(this, kErrorTitle,
                              QStringLiteral("无法写入文件“%1”：这是被汇总的记录文件之一。")
                                  .arg(QDir::toNativeSeparators(file)));
            return true;
        }
    return false;
}

bool SurveyWindow::writeTo(const QString& file, bool workbook) {
    if (isSurveyedRecording(file)) return false;
    // Only the rows the filter keeps are written, in the table's sort order.
    const std::vector<const SurveyEntry*> shown = entriesInTableOrder();
    SheetTable recordings = surveyRecordingsSheet(shown);
    std::string error;
    bool written = false;
    if (workbook) {
        // The zones sheet totals the rows written, not m_totals over the whole survey.
        SurveyTotals totals;
        for (const SurveyEntry* e : shown)
            totals.add(*e);
        written =
            writeWorkbook(pathFromUtf8(file.toStdString()), {recordings, surveyZonesSheet(totals)}, &error);
    } else {
        // The CSV is written atomically.
        written = writeFileAtomically(pathFromUtf8(file.toStdString()), sheetCsv(recordings), &error);
    }
    if (!written)
        m_dialogs.message(this, kErrorTitle,
                          QStringLiteral("无法写入文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(file), QString::fromStdString(error)));
    return written;
}

void SurveyWindow::exportCsv() {
    const QString file = askSaveFileName(m_dialogs, this, QStringLiteral("导出汇总（CSV）"),
                                         QStringLiteral("CSV 文件(*.csv)"), QStringLiteral("csv"));
    // An empty name, as when the dialog is cancelled, writes nothing.
    if (!file.isEmpty())
        runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "导出"), [&] { writeTo(file, false); });
}

void SurveyWindow::exportWorkbook() {
    // Checked before asking for a name, so the user is not asked for a file that cannot be
    // written.
    if (!workbooksAvailable()) {
        m_dialogs.message(this, kErrorTitle, QString::fromUtf8(kWorkbooksUnavailableText));
        return;
    }
    const QString file = askSaveFileName(m_dialogs, this, QStringLiteral("导出汇总（xlsx 工作簿）"),
                                         QStringLiteral("Excel 工作簿(*.xlsx)"), QStringLiteral("xlsx"));
    if (!file.isEmpty())
        runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "导出"), [&] { writeTo(file, true); });
}

std::function<bool(DrawingSurface&, std::string&)> SurveyWindow::summaryDrawing() const {
    // The folder and the rows shown are captured when the drawing is made; later changes to the
    // table do not alter it. The drawing always reports success and leaves the error text
    // untouched.
    return [folder = QDir::fromNativeSeparators(m_folder->text()).toStdString(),
            shown = entriesInTableOrder()](DrawingSurface& page, std::string&) {
        printPlantSummary(page, folder, shown);
        return true;
    };
}

void SurveyWindow::printSummary() {
    // writeSummaryPdf() is handed over as the way to write a PDF instead of printing.
    printOrWritePdf(m_dialogs, this, m_printJobSource(), QStringLiteral("电动机测试汇总报告"),
                    summaryDrawing(), [this] { return writeSummaryPdf(); });
}

// Returns the file written, or an empty string when the user cancels, the file is a surveyed
// recording, or writing fails.
QString SurveyWindow::writeSummaryPdf() {
    const QString file = askSaveFileName(m_dialogs, this, QStringLiteral("输出汇总报告（PDF）"),
                                         QStringLiteral("PDF 文件(*.pdf)"), QStringLiteral("pdf"));
    if (file.isEmpty() || isSurveyedRecording(file)) return {};
    QString error;
    if (!writePagesPdf(file, QStringLiteral("电动机测试汇总报告"), summaryDrawing(), error)) {
        m_dialogs.message(this, kErrorTitle, error);
        return {};
    }
    return file;
}

void SurveyWindow::compareSelected() {
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Selected rows come back in selection order; sorting by the row shown puts the upper row
    // first, so it is passed as the one before.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (rows.size() != 2) {
        m_dialogs.message(this, kErrorTitle, QStringLiteral("请选中两个记录（两行）再对比。"));
        return;
    }
    auto fileOf = [this](const QModelIndex& index) {
        // The row shown maps through the model to its entry in m_entries.
        return QString::fromStdString(m_entries[m_rows->entryAt(index.row())].file);
    };
    Q_EMIT compareRequested(fileOf(rows[0]), fileOf(rows[1]));
}

} // namespace keln
