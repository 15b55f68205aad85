/*
 * Builds the fixed-layout analysis window and drives its load and drawing. The window holds
 * per-sample value boxes, one segment box and one cumulative box per curve, the query row and the
 * operations menu. Load() resets the window for the current recording path, and startLoad (重绘曲线)
 * begins a RecordingLoad that loadSlice advances in timed slices, updating the sample display as
 * it goes, until finishLoad or failLoad ends it. Once a load completes, stretchWorks() opens the
 * view stretch to zooming, panning and history, and each change redraws the shown curve in slices
 * through StretchDrawing. The window shares AppState with the cursor tool, the exports and the
 * print dialog, which read the current stretch through callbacks.
 */
#include "analysis/ui/AnalysisWindow.h"

#include "analysis/ui/AnalysisExport.h"
#include "analysis/ui/CursorOverlay.h"
#include "analysis/ui/CursorTool.h"
#include "analysis/ui/EconomicWindow.h"
#include "app/AppState.h"
#include "base/NumberText.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/LayoutFit.h"
#include "platform/qt/MemoryGuard.h"
#include "platform/qt/PainterSurface.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"
#include "platform/RecordingSurface.h"
#include "recording/RecordingFile.h"
#include "report/ReportPage.h"
#include "report/ui/PrintDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace keln {

namespace {

// The original program's control names, and those of the controls added since: the
// tests find the window's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form3";
constexpr char kSampleFrame[] = "Frame1";
constexpr char kValueFrame[] = "Frame4";
constexpr char kMotorFrame[] = "Frame5";
constexpr char kValueBoxes[] = "Picture1"; // Picture1(box)
constexpr char kNameLabels[] = "Label1";   // Label1(box)
constexpr char kUnitLabels[] = "Label2";   // Label2(box)
constexpr char kElapsedLabel[] = "Label1(12)";
constexpr char kSampleTotal[] = "Label1(13)";
constexpr char kSegmentFrame[] = "Frame2";
constexpr char kCumulativeFrame[] = "Frame3";
constexpr char kSegmentBoxes[] = "Picture3";        // Picture3(curve)
constexpr char kCumulativeBoxes[] = "Picture2";     // Picture2(curve)
constexpr char kCumulativeValueLabels[] = "Label5"; // Label5(i)
constexpr char kSegmentValueLabels[] = "Label6";    // Label6(i)
constexpr char kTimeLabels[] = "Label7";            // Label7(i)
constexpr char kValueUnitLabel[] = "Label4";
constexpr char kStretchLine[] = "StretchLine";
constexpr char kTimeUnitLabel[] = "Label3";
constexpr char kSampleScroll[] = "HScroll1";
constexpr char kQueryFrame[] = "Frame6";
constexpr char kSampleNumberEdit[] = "Text1";
constexpr char kQueryButton[] = "Command3";
constexpr char kReloadButton[] = "Command2";
constexpr char kNextCurveButton[] = "Command4";
constexpr char kCloseButton[] = "Command1";
constexpr char kOperationsMenu[] = "mnuF3";
constexpr char kSegmentMenu[] = "mnuFEN";
// In the same order as kSegmentHalfWidths, so entry i sets half width kSegmentHalfWidths[i].
constexpr const char* kSegmentEntries[3] = {"mnu5", "mnu10", "mnu20"};
constexpr char kCurveMenu[] = "mnuCurves";
// Like the other "(…)" names, these are completed by indexedName with the curve or box number.
constexpr char kCurveEntries[] = "mnuCurve"; // mnuCurve(curve)
constexpr char kZoomInEntry[] = "mnuZoomIn";
constexpr char kZoomOutEntry[] = "mnuZoomOut";
constexpr char kPanLeftEntry[] = "mnuPanLeft";
constexpr char kPanRightEntry[] = "mnuPanRight";
constexpr char kWholeRunEntry[] = "mnuWholeRun";
constexpr char kPreviousViewEntry[] = "mnuPreviousView";
constexpr char kZoomCursorsEntry[] = "mnuZoomCursors";
constexpr char kFitScaleEntry[] = "mnuFitScale";
constexpr char kPrintEntry[] = "mnuPr";
constexpr char kEconomicsEntry[] = "mnuEco";
constexpr char kCloseEntry[] = "mnuCl";
} // namespace objectNames

// The segment sizes of the 分时数组 menu: samples on each side of the selected one.
constexpr int kSegmentHalfWidths[3] = {5, 10, 20};

// Forms an indexed control name, for example indexedName("Picture1", 8) gives "Picture1(8)".
QString indexedName(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Upper bound for 64-bit sample counts and numbers handed to QScrollBar, whose range and value are
// int.
constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();
// Size of the fixed client area, in the same units as the frame rectangles and placeInTwips calls
// below.
constexpr int kClientWidth = 11550, kClientHeight = 7230;
const QColor kCurveBackground = toQColor(kLightGrey);

// One labelled value row: top is its vertical place in the frame; box is both the index into
// m_values and the number in its controls' object names; name and unit are the label texts.
struct ValueRow {
    int top;
    const char* name;
    int box;
    const char* unit;
};

// 常规数据: box i shows place i of the sample.
constexpr ValueRow kSampleRows[] = {
    {240, "一路电流", 0, "A"},    {600, "一路电压", 1, "V"},     {960, "二路电流", 3, "A"},
    {1320, "二路电压", 4, "V"},   {1680, "三路电流", 6, "A"},    {2040, "三路电压", 7, "V"},
    {2400, "有功功率", 2, "kW"},  {2760, "无功功率", 5, "kVar"}, {3120, "功率因数", 8, "L"},
    {3480, "视在功率", 9, "kVa"}, {3840, "有功电量", 10, "W·h"}, {4200, "无功电量", 11, "Var·h"},
};
// 电动机运行数据.
constexpr ValueRow kMotorRows[] = {
    {240, "输入功率", 15, "kW"},
    {600, "输出功率", 16, "kW"},
    {960, "效　　率", 17, "%"},
    {1320, "负 载 率", 18, "%"},
};

// An unnamed label one row high.
QLabel* rowLabel(QWidget* parent, const QString& text, double left, double top, double width,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    // Every row label is 255 high, the same height as the value boxes beside it.
    QLabel* label = addLabel(parent, {}, text, {left, top, width, 255});
    label->setAlignment(alignment);
    return label;
}

} // namespace

// The order of construction matters: CursorTool needs the cumulative boxes built by
// buildCurveFrames. buildMenu needs both m_cursors and m_export, because it adds their entries and
// attaches the stretch shortcuts to the cursor overlay.
AnalysisWindow::AnalysisWindow(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_dialogs(dialogs) {
    setUpWindow(this, QLatin1String(objectNames::kWindow), QStringLiteral("数据分析"),
                WindowFrame::FixedWindow);
    QWidget* client = fixedClientArea(this, kClientWidth, kClientHeight);
    buildSampleFrame(client);
    buildCurveFrames(client);
    buildQueryAndButtons(client);
    m_cursors = new CursorTool(m_state, m_dialogs, this, m_cumulative);
    // Read afresh on each call, so the cursor tool sees whatever number is typed, clamped to the
    // loaded sample count.
    m_cursors->setSelectedSample(
        [this] { return clampSampleNumber(m_sampleNumberEdit->text().toStdString(), m_state.loaded.sampleCount); });
    m_export = new AnalysisExport(m_state, m_dialogs, this, m_segmentFrame, m_cumulativeFrame);
    m_export->setRowSources(
        [this]() -> AnalysisExport::Rows {
            // The stretch source always yields a range: the first and last sample inside the view.
            const SampleRange inside = samplesInside(m_stretch, m_state.loaded.sampleCount);
            return std::pair(inside.first, inside.last);
        },
        [this]() -> AnalysisExport::Rows {
            // The cursors may be set in either order; A at 80 and B at 20 give rows 20..80.
            // Nothing is given unless both are set.
            const auto a = m_cursors->cursorA(), b = m_cursors->cursorB();
            if (!a || !b) return std::nullopt;
            return std::pair(std::min(*a, *b), std::max(*a, *b));
        });
    CursorOverlay* overlay = m_cursors->overlay();
    // A band dragged on the overlay becomes the new stretch and is remembered for 上一视图.
    connect(overlay, &CursorOverlay::bandChosen, this, [this](double x1, double x2) {
        showStretch(stretchBetweenX(m_stretch, x1, x2, m_state.loaded.sampleCount));
    });
    connect(overlay, &CursorOverlay::wheeled, this, [this](double x, double steps) {
        // Each wheel step scales the view by 0.8 around the pointer. One step forward gives 0.8,
        // narrowing the view as zoomBy(0.5) does. Two steps back give 0.8^-2 = 1.5625, widening
        // it.
        showStretch(zoomStretch(m_stretch, std::pow(0.8, steps), x, m_state.loaded.sampleCount));
    });
    // dx is in plot pixels; dividing by kPlotWidth turns it into a share of the view, negated so
    // the curve moves with the pointer. A drag right by a quarter of the plot pans by -0.25, like
    // 左移.
    connect(overlay, &CursorOverlay::panned, this, [this](double dx) {
        // The place under the pointer follows it; a drag is one view for 上一视图.
        showStretch(panStretch(m_stretch, -dx / kPlotWidth, m_state.loaded.sampleCount), false);
    });
    connect(overlay, &CursorOverlay::doubleClicked, this, [this](double x) {
        // A double click selects the sample under the pointer, but only once a load has completed.
        if (stretchWorks()) select(sampleAtStretchX(m_stretch, x, m_state.loaded.sampleCount));
    });
    // Run only now, because it adds entries owned by m_cursors and m_export.
    buildMenu();
    // The cursors' figures on a line of their own under the frames: the window grows by it.
    statusBar()->setSizeGripEnabled(false);
    // Stretch factor 1 lets the figures panel take the whole width of the status bar.
    statusBar()->addPermanentWidget(m_cursors->figuresPanel(), 1);
    // A fixed size constraint makes the window follow its contents' size, including the status bar
    // line added above, and keeps the user from resizing it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The load draws into every curve box of both frames, not only the shown one.
    m_load = std::make_unique<RecordingLoad>(m_state, surfacesOf(m_cumulative), surfacesOf(m_segment));
    // Started anew after each slice, so that whatever became due meanwhile (input, other
    // timers, repaints) goes first.
    m_loadTimer.setSingleShot(true);
    // Interval 0 runs the next slice as soon as the event queue is clear.
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &AnalysisWindow::loadSlice);
    // Not single-shot: drawSlice keeps firing until it stops the timer itself when the drawing
    // ends.
    m_drawTimer.setInterval(0);
    connect(&m_drawTimer, &QTimer::timeout, this, &AnalysisWindow::drawSlice);

    // Key preview: F12 reaches the window whichever of its controls has the focus.
    qApp->installEventFilter(this);
}

// The filter is removed from the application, which outlives the window. The timers and any
// drawing stop so that no slice runs during destruction.
AnalysisWindow::~AnalysisWindow() {
    qApp->removeEventFilter(this);
    m_loadTimer.stop();
    stopDrawing();
}

// Registers the box in m_values under its index; showSampleDisplay writes into boxes by these
// indices.
PictureBox* AnalysisWindow::addValueBox(QWidget* frame, int index, int left, int top, int width) {
    auto* box = new PictureBox(frame);
    box->setObjectName(indexedName(objectNames::kValueBoxes, index));
    placeInTwips(box, left, top, width, 255);
    m_values[index] = box;
    return box;
}

// Two stacked frames of value rows follow, then an elapsed-time line along the bottom of the 分时数据
// frame.
void AnalysisWindow::buildSampleFrame(QWidget* client) {
    using namespace objectNames;
    QGroupBox* sampleFrame =
        addFrame(client, QLatin1String(kSampleFrame), QStringLiteral("分时数据"), {120, 0, 3855, 7095});
    QGroupBox* valueFrame =
        addFrame(sampleFrame, QLatin1String(kValueFrame), QStringLiteral("常规数据"), {120, 240, 3615, 4575});
    m_motorFrame = addFrame(sampleFrame, QLatin1String(kMotorFrame), QStringLiteral("电动机运行数据"),
                            {120, 4920, 3615, 1695});

    // A generic lambda, so both row arrays, whatever their lengths, go through the same code.
    auto addRows = [this](QGroupBox* frame, const auto& rows) {
        for (const ValueRow& row : rows) {
            QLabel* name = rowLabel(frame, QString::fromUtf8(row.name), 240, row.top, 840);
            name->setObjectName(indexedName(kNameLabels, row.box));
            addValueBox(frame, row.box, 1080, row.top, 975);
            QLabel* unit = rowLabel(frame, QString::fromUtf8(row.unit), 2160, row.top, 900);
            unit->setObjectName(indexedName(kUnitLabels, row.box));
            // The motor frame's caption changes colour; its labels stay black.
            QPalette black = unit->palette();
            black.setColor(QPalette::WindowText, Qt::black);
            name->setPalette(black);
            unit->setPalette(black);
            // Box 8's unit label is kept, so that showSampleDisplay can set it to L or C.
            if (row.box == 8) m_powerFactorSuffix = unit;
        }
    };
    addRows(valueFrame, kSampleRows);
    addRows(m_motorFrame, kMotorRows);

    QLabel* elapsed = rowLabel(sampleFrame, QStringLiteral("累计时间"), 120, 6720, 1050);
    elapsed->setObjectName(QLatin1String(kElapsedLabel));
    // Boxes 12, 13 and 14 each get a unit word 405 to their right and step 720 apart: their lefts
    // are 1200, 1920 and 2640.
    const std::pair<int, const char*> parts[] = {{12, "时"}, {13, "分"}, {14, "秒"}};
    int left = 1200;
    for (const auto& [box, word] : parts) {
        addValueBox(sampleFrame, box, left, 6720, 375);
        rowLabel(sampleFrame, QString::fromUtf8(word), left + 405, 6720, 300);
        left += 720;
    }
    // Box 19 continues the spacing at 3360 = 1200 + 3 × 720 and has no word of its own.
    addValueBox(sampleFrame, 19, 3360, 6720, 375);
}

// Every curve gets a box at the same place in each frame, so the boxes lie stacked; showCurve
// keeps only the shown curve's pair visible.
void AnalysisWindow::buildCurveFrames(QWidget* client) {
    using namespace objectNames;
    m_segmentFrame = addFrame(client, QLatin1String(kSegmentFrame), QString(), {4080, 0, 7335, 2655});
    m_cumulativeFrame =
        addFrame(client, QLatin1String(kCumulativeFrame), QString(), {4080, 2760, 7335, 3135});
    for (int c = 0; c < kCurveCount; ++c) {
        const CurveInfo& info = curveInfo(c);
        auto* segment = new PictureBox(m_segmentFrame, kCurveBackground);
        segment->setObjectName(indexedName(kSegmentBoxes, c));
        segment->setToolTip(QString::fromUtf8(info.segmentTitle));
        placeInTwips(segment, 600, 480, 6135, 1815);
        m_segment[c] = segment;
        auto* cumulative = new PictureBox(m_cumulativeFrame, kCurveBackground);
        cumulative->setObjectName(indexedName(kCumulativeBoxes, c));
        cumulative->setToolTip(QString::fromUtf8(info.toolTip));
        placeInTwips(cumulative, 600, 480, 6135, 1815);
        m_cumulative[c] = cumulative;
    }
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // A fixed pool of scale labels, made once at placeholder places; showScaleLabels shows, fills
    // and places only as many as a scale uses.
    for (int i = 0; i < kMaxValueLabels; ++i) {
        m_cumulativeValueLabels[i] = rowLabel(m_cumulativeFrame, QString(), 120, 480, 495, right);
        m_cumulativeValueLabels[i]->setObjectName(indexedName(kCumulativeValueLabels, i));
        m_segmentValueLabels[i] = rowLabel(m_segmentFrame, QString(), 120, 480, 495, right);
        m_segmentValueLabels[i]->setObjectName(indexedName(kSegmentValueLabels, i));
    }
    for (int i = 0; i < kMaxTimeLabels; ++i) {
        m_timeLabels[i] = rowLabel(m_cumulativeFrame, QString(), 400, 2280, 495, Qt::AlignCenter);
        m_timeLabels[i]->setObjectName(indexedName(kTimeLabels, i));
        m_timeLabels[i]->hide();
    }
    m_valueUnitLabel = rowLabel(m_cumulativeFrame, QString(), 480, 240, 600);
    m_valueUnitLabel->setObjectName(QLatin1String(kValueUnitLabel));
    m_stretchLine = rowLabel(m_cumulativeFrame, QString(), 1140, 240, 5900);
    m_stretchLine->setObjectName(QLatin1String(kStretchLine));
    m_timeUnitLabel = rowLabel(m_cumulativeFrame, QStringLiteral("秒"), 6960, 2280, 300);
    m_timeUnitLabel->setObjectName(QLatin1String(kTimeUnitLabel));

    // Range 1..1 until a load sets the real count. The bar stays hidden and disabled until a load
    // finishes.
    m_sampleScroll = new QScrollBar(Qt::Horizontal, m_cumulativeFrame);
    m_sampleScroll->setObjectName(QLatin1String(kSampleScroll));
    placeInTwips(m_sampleScroll, 360, 2640, 6615, 255);
    m_sampleScroll->setRange(1, 1);
    m_sampleScroll->setPageStep(10);
    m_sampleScroll->setSingleStep(1);
    // Its keys (arrows, PgUp/PgDn, Home/End) once clicked or tabbed to.
    m_sampleScroll->setFocusPolicy(Qt::StrongFocus);
    m_sampleScroll->hide();
    m_sampleScroll->setEnabled(false);
    connect(m_sampleScroll, &QScrollBar::valueChanged, this, &AnalysisWindow::scrolled);
}

// Builds the sample-number query row and the three buttons along the bottom of the window.
void AnalysisWindow::buildQueryAndButtons(QWidget* client) {
    using namespace objectNames;
    QGroupBox* queryFrame =
        addFrame(client, QLatin1String(kQueryFrame), QStringLiteral("数据查询"), {4080, 6000, 7335, 615});
    rowLabel(queryFrame, QStringLiteral("瞬时数据"), 960, 240, 840);
    m_sampleTotal = rowLabel(queryFrame, QString(), 1800, 240, 2100);
    m_sampleTotal->setObjectName(QLatin1String(kSampleTotal));
    rowLabel(queryFrame, QStringLiteral("NO："), 3960, 240, 360);
    m_sampleNumberEdit = new QLineEdit(QStringLiteral("1"), queryFrame);
    m_sampleNumberEdit->setObjectName(QLatin1String(kSampleNumberEdit));
    m_sampleNumberEdit->setAlignment(Qt::AlignCenter);
    placeInTwips(m_sampleNumberEdit, 4320, 240, 735, 270);
    keepTextWhole(m_sampleNumberEdit);
    m_queryButton = new QPushButton(QStringLiteral("查 询"), queryFrame);
    m_queryButton->setObjectName(QLatin1String(kQueryButton));
    m_queryButton->setToolTip(QStringLiteral("按数据号显示瞬时数据"));
    placeInTwips(m_queryButton, 5160, 210, 855, 330);
    connect(m_queryButton, &QPushButton::clicked, this, &AnalysisWindow::query);
    // Enter goes through the button, so while the button is disabled Enter does nothing either:
    // QAbstractButton::click ignores a disabled button.
    connect(m_sampleNumberEdit, &QLineEdit::returnPressed, m_queryButton, &QPushButton::click);

    auto button = [client](const char* name, const char* caption, const char* tip, int left) {
        auto* b = new QPushButton(QString::fromUtf8(caption), client);
        b->setObjectName(QLatin1String(name));
        // An empty tip means no tooltip, as for the close button.
        if (*tip) b->setToolTip(QString::fromUtf8(tip));
        placeInTwips(b, left, 6720, 1095, 375);
        return b;
    };
    m_reloadButton = button(kReloadButton, "重绘曲线", "重新描绘曲线", 4680);
    m_nextCurveButton = button(kNextCurveButton, "曲线选择", "曲线轮换显示", 6840);
    m_closeButton = button(kCloseButton, "关  闭", "", 9120);
    connect(m_reloadButton, &QPushButton::clicked, this, &AnalysisWindow::startLoad);
    connect(m_nextCurveButton, &QPushButton::clicked, this, &AnalysisWindow::nextCurve);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

// Builds the operations menu. Entries that need a completed load start disabled.
void AnalysisWindow::buildMenu() {
    using namespace objectNames;
    m_operationsMenu = menuBar()->addMenu(QStringLiteral("操作菜单"));
    m_operationsMenu->setObjectName(QLatin1String(kOperationsMenu));
    m_segmentMenu = m_operationsMenu->addMenu(QStringLiteral("分时数组"));
    m_segmentMenu->setObjectName(QLatin1String(kSegmentMenu));
    // Each entry's caption counts both sides: half width 5 gives "10组".
    for (int i = 0; i < 3; ++i) {
        const int n = kSegmentHalfWidths[i];
        // Captioned with the samples shown, both sides together.
        QAction* a = m_segmentMenu->addAction(QStringLiteral("%1组").arg(2 * n));
        a->setObjectName(QLatin1String(kSegmentEntries[i]));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, n] { setSegmentHalfWidth(n); });
        m_segmentEntries[i] = a;
    }
    QMenu* curves = m_operationsMenu->addMenu(QStringLiteral("曲线选择"));
    curves->setObjectName(QLatin1String(kCurveMenu));
    auto* group = new QActionGroup(this);
    for (int c = 0; c < kCurveCount; ++c) {
        // Curves from kCycledCurveCount on are outside the order that nextCurve steps through.
        if (c == kCycledCurveCount) curves->addSeparator(); // the supply's curves
        QString name = QString::fromUtf8(curveInfo(c).cumulativeTitle);
        // The menu shows the cumulative title without its "累计曲线" part.
        name.remove(QStringLiteral("累计曲线"));
        QAction* a = curves->addAction(name);
        a->setObjectName(indexedName(kCurveEntries, c));
        a->setCheckable(true);
        // The action group keeps exactly one curve entry checked at a time.
        a->setActionGroup(group);
        connect(a, &QAction::triggered, this, [this, c] { showCurveNumber(c); });
        m_curveEntries[c] = a;
    }
    buildStretchEntries();
    m_operationsMenu->addSeparator();
    m_cursors->addMenuEntries(m_operationsMenu);
    m_operationsMenu->addSeparator();
    m_printEntry = m_operationsMenu->addAction(QStringLiteral(" 打 印"));
    m_printEntry->setObjectName(QLatin1String(kPrintEntry));
    m_export->addMenuEntries(m_operationsMenu);
    QAction* economics = m_operationsMenu->addAction(QStringLiteral("经济运行评价"));
    economics->setObjectName(QLatin1String(kEconomicsEntry));
    economics->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(economics, &QAction::triggered, this, [this] {
        // The evaluation window is opened inside runWithinMemory, which turns an out-of-memory
        // failure into a message naming the recording.
        runWithinMemory(m_dialogs, this, outOfMemoryMessage(m_state.currentRecordingPath(), "评价"),
                        [this] { EconomicWindow::open(m_state, m_dialogs, this); });
    });
    // The evaluation reads what a completed load tallied, as printing does.
    economics->setEnabled(false);
    // From here on, the evaluation entry is enabled and disabled together with the print entry.
    connect(m_printEntry, &QAction::enabledChanged, economics, &QAction::setEnabled);
    m_operationsMenu->addSeparator();
    m_closeEntry = m_operationsMenu->addAction(QStringLiteral(" 关 闭"));
    m_closeEntry->setObjectName(QLatin1String(kCloseEntry));
    connect(m_closeEntry, &QAction::triggered, this, &QWidget::close);
    connect(m_printEntry, &QAction::triggered, this, &AnalysisWindow::showPrintDialog);
    // Printing reads what a completed load computed.
    m_printEntry->setEnabled(false);
    // setLoadingControls(false) enables the segment menu again once a load ends.
    m_segmentMenu->setEnabled(false);
}

// Collects the drawing surface of each box, indexed by curve.
CurveBoxes AnalysisWindow::surfacesOf(const std::array<PictureBox*, kCurveCount>& boxes) const {
    CurveBoxes surfaces{};
    for (int c = 0; c < kCurveCount; ++c)
        surfaces[c] = &boxes[c]->surface();
    return surfaces;
}

// The caption takes the path before an empty path is replaced by the working recording's, so in
// that case the brackets stay empty.
void AnalysisWindow::Load() {
    m_captionPath = QString::fromStdString(m_state.recordingPath);
    updateCaption();
    m_printEntry->setEnabled(false);
    if (m_state.recordingPath.empty()) m_state.recordingPath = m_state.workingRecordingPath();

    std::error_code ec;
    const auto bytes = std::filesystem::file_size(pathFromUtf8(m_state.recordingPath), ec);
    // When the size cannot be read, the layout is worked out for 0 bytes. A damaged layout counts
    // as no samples.
    const RecordingLayout layout = recordingLayoutFor(ec ? 0 : bytes);
    m_state.loaded.sampleCount = layout.completeness == RecordingCompleteness::Damaged ? 0 : layout.sampleCount;
    {
        const QSignalBlocker blocker(m_sampleScroll);
        // The range is at least 1..1: with 0 samples the bar still gets range 1..1 rather than
        // 1..0. Its signals are blocked so that scrolled does not run.
        const int n = static_cast<int>(std::clamp<std::uint64_t>(m_state.loaded.sampleCount, 1, kIntMax));
        m_sampleScroll->setRange(1, n);
        m_sampleScroll->setValue(n);
    }
    m_sampleScroll->hide();
    // The boxes take their pictures now: a box not on view would make its own at its
    // first drawing, in the turn of the click on 重绘曲线.
    for (const auto* boxes : {&m_cumulative, &m_segment})
        for (PictureBox* box : *boxes)
            box->surface().clear();
    // Their old contents go; the load fills them sample by sample.
    m_state.loaded.energyCheckpoints.clear();
    // A saved curve number outside the cycled curves is pulled to the nearest end of
    // 0..kCycledCurveCount-1.
    m_state.shownCurve =
        static_cast<std::int16_t>(std::clamp<int>(m_state.settings.selectedCurve, 0, kCycledCurveCount - 1));
    showCurve();
    markSegmentEntries();
}

// Adds the view entries: zoom, pan, whole run, previous view, zoom to cursors and fit scale.
void AnalysisWindow::buildStretchEntries() {
    m_operationsMenu->addSeparator();
    auto entry = [this](const char* name, const char* caption, QList<QKeySequence> keys, auto act) {
        QAction* a = m_operationsMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        // The keys belong to the curve box: elsewhere ←, → and Backspace edit and scroll.
        a->setShortcutContext(Qt::WidgetShortcut);
        // The actions are attached to the overlay, so with WidgetShortcut their keys act only
        // while the overlay has focus.
        m_cursors->overlay()->addAction(a);
        // applyStretch enables these entries once a stretch is on view.
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, act);
        m_stretchEntries.push_back(a);
        return a;
    };
    using namespace objectNames;
    entry(kZoomInEntry, "放大", {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)},
          [this] { zoomBy(0.5); });
    entry(kZoomOutEntry, "缩小", {QKeySequence(Qt::Key_Minus)}, [this] { zoomBy(2); });
    entry(kPanLeftEntry, "左移", {QKeySequence(Qt::Key_Left)}, [this] { panBy(-0.25); });
    entry(kPanRightEntry, "右移", {QKeySequence(Qt::Key_Right)}, [this] { panBy(0.25); });
    entry(kWholeRunEntry, "全程", {QKeySequence(Qt::Key_Home)}, [this] { showWholeRun(); });
    entry(kPreviousViewEntry, "上一视图", {QKeySequence(Qt::Key_Backspace)}, [this] { previousView(); });
    entry(kZoomCursorsEntry, "放大到光标A–B", {}, [this] { zoomToCursors(); });
    m_fitEntry = m_operationsMenu->addAction(QStringLiteral("纵轴适应显示范围"));
    m_fitEntry->setObjectName(QLatin1String(kFitScaleEntry));
    m_fitEntry->setCheckable(true);
    connect(m_fitEntry, &QAction::toggled, this, &AnalysisWindow::setFitScale);
}

// The stretch controls work only after a completed load, while no load runs and while the load's
// summaries are complete.
bool AnalysisWindow::stretchWorks() const {
    return m_loaded && !loading() && m_load->summaries().complete();
}

// The wanted stretch is clamped to the recording first, and a result equal to the current view
// changes nothing, not even the history. The history keeps the last 100 views; the oldest is
// dropped beyond that.
void AnalysisWindow::showStretch(const CurveStretch& wanted, bool remember) {
    if (!stretchWorks()) return;
    const CurveStretch stretch = clampStretch(wanted, m_state.loaded.sampleCount);
    if (stretch == m_stretch) return;
    if (remember) {
        m_history.push_back(m_stretch);
        constexpr std::size_t kKeptViews = 100;
        if (m_history.size() > kKeptViews) m_history.erase(m_history.begin());
    }
    m_stretch = stretch;
    applyStretch();
}

// Zooms around the middle of the plot: a factor of 0.5 halves the view's width, 2 doubles it.
void AnalysisWindow::zoomBy(double factor) {
    showStretch(zoomStretch(m_stretch, factor, kPlotWidth / 2, m_state.loaded.sampleCount));
}

void AnalysisWindow::panBy(double share) {
    showStretch(panStretch(m_stretch, share, m_state.loaded.sampleCount));
}

void AnalysisWindow::showWholeRun() {
    showStretch(wholeRun(m_state.loaded.sampleCount));
}

// Restoring a view does not push the view it leaves, so repeated presses walk back through the
// history.
void AnalysisWindow::previousView() {
    if (!stretchWorks() || m_history.empty()) return;
    m_stretch = m_history.back();
    m_history.pop_back();
    applyStretch();
}

// Without both cursors set, a hint is shown and the view stays as it is.
void AnalysisWindow::zoomToCursors() {
    if (!stretchWorks()) return;
    if (!m_cursors->cursorA() || !m_cursors->cursorB()) {
        m_dialogs.message(this, QStringLiteral("提示"),
                          QStringLiteral("请先设好光标A和光标B，再放大到两光标之间。"));
        return;
    }
    showStretch(stretchOfSamples(*m_cursors->cursorA(), *m_cursors->cursorB(), m_state.loaded.sampleCount));
}

// Reached both from the entry's toggled signal and directly; the check keeps the entry in step
// without toggling it twice.
void AnalysisWindow::setFitScale(bool fit) {
    m_fitScale = fit;
    if (m_fitEntry->isChecked() != fit) m_fitEntry->setChecked(fit);
    if (stretchWorks()) applyStretch();
}

CurveScale AnalysisWindow::shownScale(int curve) const {
    return stretchScale(curve, m_stretch, m_fitScale, m_state.loadedView(), m_load->summaries());
}

// The shown box is redrawn only if it was last drawn for a different stretch or fit setting.
// Switching back to a curve already drawn for this view therefore costs nothing.
void AnalysisWindow::applyStretch() {
    const int shown = m_state.shownCurve;
    if (m_drawn[shown] != Drawn{m_stretch, m_fitScale}) drawShownCurve();
    m_cursors->setStretch(m_stretch);
    showScaleLabels(true);
    m_stretchLine->setText(
        QString::fromStdString(stretchText(m_stretch, m_state.loaded.sampleCount, m_state.settings.runDuration)));
    for (QAction* a : m_stretchEntries)
        a->setEnabled(true);
}

// The box is marked as drawn for this view before drawing starts; the mark is cleared again on
// failure. The first slice runs at once, and the timer carries any rest.
void AnalysisWindow::drawShownCurve() {
    stopDrawing();
    const int c = m_state.shownCurve;
    m_drawing = std::make_unique<StretchDrawing>(m_cumulative[c]->surface(), c, m_stretch, m_fitScale,
                                                 m_state.loadedView(), m_load->summaries());
    m_drawn[c] = Drawn{m_stretch, m_fitScale};
    if (!m_drawing->begin()) {
        m_drawn[c].reset(); // tried again on the next view
        const std::string error = m_drawing->error();
        m_drawing.reset();
        m_dialogs.message(this, QStringLiteral("操作错误警告！！！"), fromUtf8(error));
        return;
    }
    drawSlice();
    if (m_drawing) m_drawTimer.start();
}

// step returns true while work remains. When it ends, m_drawing is moved out first, so that the
// window holds no drawing while the message shows. A drawing that ends without done() is failed,
// and its box is left for redrawing.
void AnalysisWindow::drawSlice() {
    if (!m_drawing) return m_drawTimer.stop();
    if (m_drawing->step(kSliceBudget)) return;
    m_drawTimer.stop();
    const std::unique_ptr<StretchDrawing> drawing = std::move(m_drawing);
    if (!drawing->done()) {
        m_drawn[drawing->curve()].reset();
        m_dialogs.message(this, QStringLiteral("操作错误警告！！！"), fromUtf8(drawing->error()));
    }
}

// Removes any drawing in progress and clears its box's mark, so the box counts as not drawn.
void AnalysisWindow::stopDrawing() {
    m_drawTimer.stop();
    // A box left half drawn is drawn anew when it is shown again.
    if (m_drawing) m_drawn[m_drawing->curve()].reset();
    m_drawing.reset();
}

// The stretch source checks a QPointer, because the dialog may ask for the stretch after this
// window is gone; it then gets nothing. The dialog is placed both before and after show.
void AnalysisWindow::showPrintDialog() {
    auto* dialog = new PrintDialog(m_state, m_dialogs, this);
    dialog->setStretchSource([window = QPointer<AnalysisWindow>(this)]() -> std::optional<ReportStretch> {
        if (!window) return std::nullopt;
        return reportStretchOf(window->m_stretch, window->m_state.loaded.sampleCount);
    });
    dialog->Load();
    const QPoint place(twipsToPixelsX(1000), twipsToPixelsY(1000));
    placeWindow(dialog, place);
    dialog->show();
    placeWindow(dialog, place);
}

// A note about the recording's trailer is added only while a load runs or after it has completed.
void AnalysisWindow::updateCaption() {
    QString caption =
        QStringLiteral("KELN 电动机经济运行测试仪_数据分析[") + m_captionPath + QLatin1Char(']');
    if (m_load && m_load->withoutTrailer() && (m_load->running() || m_load->done()))
        caption += QStringLiteral(" 无结尾记录（接收未正常结束），极值取自数据");
    else if (m_load && m_load->trailerUnusable() && (m_load->running() || m_load->done()))
        caption += QLatin1Char(' ') + QString::fromUtf8(kTrailerUnusableText);
    setWindowTitle(caption);
}

// Checks the segment entry whose half width matches the saved setting; a value matching none
// leaves all three unchecked.
void AnalysisWindow::markSegmentEntries() {
    for (int i = 0; i < 3; ++i)
        m_segmentEntries[i]->setChecked(m_state.settings.segmentHalfWidth == kSegmentHalfWidths[i]);
}

// During a load, closing, redrawing, querying, the whole menu, the scroll bar and the segment menu
// are all locked.
void AnalysisWindow::setLoadingControls(bool loading) {
    for (QPushButton* b : {m_closeButton, m_reloadButton, m_queryButton})
        b->setEnabled(!loading);
    m_operationsMenu->menuAction()->setEnabled(!loading);
    // No selection while the load reads the file.
    m_sampleScroll->setEnabled(!loading);
    m_segmentMenu->setEnabled(!loading);
}

// Everything tied to the previous view is reset before the new load begins: cursors, exports, the
// drawing, every box's drawn mark, the history and the stretch entries. A failed begin goes
// straight to failLoad.
void AnalysisWindow::startLoad() {
    if (loading()) return;
    m_printEntry->setEnabled(false);
    m_cursors->loadStarted();
    m_export->setAvailable(false);
    stopDrawing();
    m_drawn = {};
    m_history.clear();
    m_stretchLine->clear();
    for (QAction* a : m_stretchEntries)
        a->setEnabled(false);
    setLoadingControls(true);
    if (!m_load->begin()) {
        failLoad(m_load->error());
        return;
    }
    updateCaption();
    m_scalesShown = false;
    // If the scales are fixed from the start, their labels show now; otherwise loadSlice shows
    // them once they are fixed.
    if (m_load->scalesFixed()) showScaleLabels(true);
    m_loadTimer.start();
}

// Runs one budgeted slice of the load, then shows the newest sample reached and its number. It
// restarts the single-shot timer while more remains, and otherwise finishes or fails the load.
void AnalysisWindow::loadSlice() {
    const bool more = m_load->step(kSliceBudget);
    if (!m_scalesShown && m_load->scalesFixed()) showScaleLabels(true);
    if (m_load->samplesDone() > 0) {
        // The sample the load reached, as the evaluation shows it.
        const RecordedSampleEvaluation& e = m_load->lastEvaluation();
        showSampleDisplay(sampleDisplay(m_state.currentSample, e.motorState, m_state.operatingPoint,
                                        splitElapsed(m_load->lastElapsed())));
        m_sampleNumberEdit->setText(QString::number(m_load->samplesDone()));
    }
    if (more) {
        m_loadTimer.start();
        return;
    }
    if (m_load->done())
        finishLoad();
    else
        failLoad(m_load->error());
}

// Puts the window into its analysis state: the entries are enabled, the scroll bar covers all
// samples, and the view is set to the whole run.
void AnalysisWindow::finishLoad() {
    m_loaded = true;
    m_printEntry->setEnabled(true);
    m_cursors->loadCompleted(m_state.loaded.sampleCount);
    m_export->setAvailable(true);
    setLoadingControls(false);
    const auto n = static_cast<int>(std::min<std::uint64_t>(m_state.loaded.sampleCount, kIntMax));
    {
        const QSignalBlocker blocker(m_sampleScroll);
        m_sampleScroll->setRange(1, n);
        // Ten pages cross the recording, however long it is.
        m_sampleScroll->setPageStep(std::max(1, n / 10));
    }
    m_sampleScroll->show();
    m_sampleNumberEdit->setText(QString::number(m_state.loaded.sampleCount));
    QPalette blue = m_sampleTotal->palette();
    blue.setColor(QPalette::WindowText, toQColor(kBlue));
    m_sampleTotal->setPalette(blue);
    m_sampleTotal->setText(QStringLiteral("共 %1 组").arg(m_state.loaded.sampleCount));
    // The load drew every box over the whole run on the run's scales.
    m_stretch = wholeRun(m_state.loaded.sampleCount);
    m_history.clear();
    // Every box is marked as drawn for the whole run without fit, so applyStretch below does not
    // redraw the shown box.
    m_drawn.fill(Drawn{m_stretch, false});
    applyStretch();
}

// The query button and segment menu are disabled after setLoadingControls has enabled them,
// because there is no loaded data to query.
void AnalysisWindow::failLoad(const std::string& message) {
    m_loaded = false;
    m_printEntry->setEnabled(false);
    setLoadingControls(false);
    m_queryButton->setEnabled(false);
    m_segmentMenu->setEnabled(false);
    m_sampleScroll->hide();
    updateCaption();
    m_dialogs.message(this, QStringLiteral("操作错误警告！！！"), fromUtf8(message));
}

// Shows only the chosen curve's two boxes and titles, checks its menu entry and tells the cursor
// tool.
void AnalysisWindow::showCurve() {
    const int shown = m_state.shownCurve;
    for (int c = 0; c < kCurveCount; ++c) {
        m_cumulative[c]->setVisible(c == shown);
        m_segment[c]->setVisible(c == shown);
    }
    if (m_curveEntries[shown]) m_curveEntries[shown]->setChecked(true);
    m_segmentFrame->setTitle(QString::fromUtf8(curveInfo(shown).segmentTitle));
    m_cumulativeFrame->setTitle(QString::fromUtf8(curveInfo(shown).cumulativeTitle));
    m_cursors->curveShown(shown);
}

// Before a load completes, the labels come from the run's stored scales. After one, they come from
// the scale of the stretch on view, and the time unit is always written.
void AnalysisWindow::showScaleLabels(bool withTimeUnit) {
    m_scalesShown = true;
    const int shown = m_state.shownCurve;
    // After a load the labels follow the stretch on view and name its unit.
    const bool stretched = stretchWorks();
    withTimeUnit = withTimeUnit || stretched;
    const CurveScaleLabels labels =
        stretched
            ? stretchScaleLabels(shownScale(shown), m_stretch, m_state.loaded.sampleCount, m_state.settings.runDuration)
            : ShowCurveScaleLabels(m_state.curveScales[shown], m_state.settings.runDuration, m_state.timeGridStep);
    m_valueUnitLabel->setText(fromUtf8(labels.unit));
    for (int i = 0; i < kMaxValueLabels; ++i) {
        const bool used = i < static_cast<int>(labels.values.size());
        for (QLabel* label : {m_cumulativeValueLabels[i], m_segmentValueLabels[i]}) {
            label->setVisible(used);
            if (used) {
                label->setText(fromUtf8(labels.values[i].text));
                placeInTwips(label, 120, labels.values[i].place, 495, 255);
            }
        }
    }
    for (int i = 0; i < kMaxTimeLabels; ++i) {
        const bool used = i < static_cast<int>(labels.times.size());
        m_timeLabels[i]->setVisible(used);
        if (used) {
            m_timeLabels[i]->setText(fromUtf8(labels.times[i].text));
            placeInTwips(m_timeLabels[i], labels.times[i].place, 2280, 495, 255);
        }
    }
    if (withTimeUnit) m_timeUnitLabel->setText(fromUtf8(labels.timeUnit));
}

// For example, the last cycled curve, kCycledCurveCount-1, wraps to 0.
void AnalysisWindow::nextCurve() {
    // The ten stepped curves in turn; from a supply curve, the first.
    showCurveNumber(m_state.shownCurve + 1 < kCycledCurveCount ? m_state.shownCurve + 1 : 0);
}

// Any curve number may be shown here, including the supply curves outside the cycle.
void AnalysisWindow::showCurveNumber(int curve) {
    m_state.shownCurve = static_cast<std::int16_t>(curve);
    showCurve();
    if (stretchWorks())
        applyStretch(); // the stretch stays; the box comes to it
    else if (m_scalesShown)
        showScaleLabels(false);
}

// Boxes 0..11 always take the sample's values, and box 15 its input power. Boxes 16..18 and the
// motor caption change only when the display carries them; otherwise they keep their previous
// contents.
void AnalysisWindow::showSampleDisplay(const SampleDisplay& d) {
    auto show = [this](int box, const std::string& text) {
        DrawingSurface& s = m_values[box]->surface();
        s.clear();
        if (!text.empty()) s.printFitted(text);
    };
    for (int i = 0; i < 12; ++i)
        show(i, d.values[i]);
    m_powerFactorSuffix->setText(d.lagging ? QStringLiteral("L") : QStringLiteral("C"));
    show(15, d.inputPower);
    if (d.motorValues) {
        show(18, (*d.motorValues)[2]);
        show(17, (*d.motorValues)[1]);
        show(16, (*d.motorValues)[0]);
    }
    if (d.motorCaption) {
        m_motorFrame->setTitle(fromUtf8(*d.motorCaption));
        QPalette palette = m_motorFrame->palette();
        palette.setColor(QPalette::WindowText, toQColor(d.motorCaptionColor));
        m_motorFrame->setPalette(palette);
    }
    const int elapsedBoxes[] = {12, 13, 14, 19};
    for (int i = 0; i < 4; ++i)
        show(elapsedBoxes[i], d.elapsed[i]);
}

// Clamps the typed number to the loaded samples and selects it.
void AnalysisWindow::query() {
    if (!m_loaded || loading()) return;
    select(clampSampleNumber(m_sampleNumberEdit->text().toStdString(), m_state.loaded.sampleCount));
}

// The setting is stored as a float. If a completed load is on view, the typed sample is shown
// again with the new segment width.
void AnalysisWindow::setSegmentHalfWidth(int n) {
    m_state.settings.segmentHalfWidth = static_cast<float>(n);
    markSegmentEntries();
    if (m_loaded && !loading())
        select(clampSampleNumber(m_sampleNumberEdit->text().toStdString(), m_state.loaded.sampleCount));
}

// The scroll bar's signals are blocked while it moves, so scrolled does not show the same
// selection a second time.
void AnalysisWindow::select(std::uint64_t k) {
    m_sampleNumberEdit->setText(QString::number(k));
    {
        const QSignalBlocker blocker(m_sampleScroll);
        m_sampleScroll->setValue(static_cast<int>(std::min<std::uint64_t>(k, kIntMax)));
    }
    showSelection(k);
}

// Ignores moves while the bar is hidden or disabled, or when no completed load is on view.
void AnalysisWindow::scrolled(int value) {
    if (!m_sampleScroll->isVisible() || !m_sampleScroll->isEnabled() || !m_loaded || loading()) return;
    m_sampleNumberEdit->setText(QString::number(value));
    showSelection(static_cast<std::uint64_t>(value));
}

void AnalysisWindow::showSelection(std::uint64_t k) {
    // The half width is rounded and kept at least 1: 0.4 gives 1, 10 gives 10.
    const auto n = static_cast<std::uint64_t>(std::max(1.0f, std::nearbyint(m_state.settings.segmentHalfWidth)));
    // The run's time grid drawn again goes only into boxes that show the whole run.
    RecordingSurface elsewhere;
    CurveBoxes cumulative = surfacesOf(m_cumulative);
    for (int c = 0; c < kCurveCount; ++c)
        if (m_drawn[c] && !isWholeRun(m_drawn[c]->stretch, m_state.loaded.sampleCount)) cumulative[c] = &elsewhere;
    const SelectedSample shown = showSelectedSample(m_state, k, n, surfacesOf(m_segment), cumulative);
    if (!shown.ok) {
        m_dialogs.message(this, QStringLiteral("操作错误警告！！！"), fromUtf8(shown.error));
        return;
    }
    showSampleDisplay(shown.display);
}

// Two keys are handled: ← and → on the scroll bar are redirected, and F12 released anywhere in
// this window ends the program.
bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
    // A scroll bar's controls are inverted for its wheel, which turns its arrow keys
    // around too when it lies: → goes on to later samples.
    if (watched == m_sampleScroll && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Left) {
            m_sampleScroll->triggerAction(key == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                                               : QAbstractSlider::SliderSingleStepSub);
            return true;
        }
    }
    // F12 counts only on release, without Shift, Ctrl or Alt, and not as an auto-repeat.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto held = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_F12 && !held && !key->isAutoRepeat()) {
            Q_EMIT endProgram();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A right click on the bare window opens the operations menu, while the menu is enabled.
void AnalysisWindow::mousePressEvent(QMouseEvent* event) {
    // Only the window's own surface: presses on frames and controls are theirs.
    const QWidget* hit = childAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && (!hit || hit == centralWidget()) &&
        m_operationsMenu->menuAction()->isEnabled())
        m_operationsMenu->popup(event->globalPosition().toPoint());
    else
        QMainWindow::mousePressEvent(event);
}

// Stopping the timer and cancelling the load, the drawing and the cursor tool before accepting
// ensures that no slice reaches a closed window.
void AnalysisWindow::closeEvent(QCloseEvent* event) {
    // A load in progress ends here: its file is closed and no slice follows.
    m_loadTimer.stop();
    m_load->cancel();
    stopDrawing();
    m_cursors->cancel();
    event->accept();
    Q_EMIT closed();
}

} // namespace keln
