#include "analysis/ui/CursorTool.h"

#include "analysis/ui/CursorOverlay.h"
#include "app/AppState.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/PictureBox.h"
#include "platform/qt/TextFit.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace keln {

namespace {
const char* kHint = "单击累计曲线设光标A，Shift+单击设光标B（或在选定数据处用菜单“设光标A”“设光标B”）";
}

CursorTool::CursorTool(AppState& state, Dialogs& dialogs, QWidget* window,
                       const std::array<PictureBox*, kCurveCount>& cumulative)
    : QObject(window), m_state(state), m_dialogs(dialogs), m_window(window), m_cumulative(cumulative) {
    m_overlay = new CursorOverlay(cumulative[0]->parentWidget());
    m_overlay->setEnabled(false);
    connect(m_overlay, &CursorOverlay::clicked, this, &CursorTool::clicked);
    connect(m_overlay, &CursorOverlay::doubleClicked, this, &CursorTool::undoClick);

    m_panel = new QWidget(window);
    m_panel->setObjectName(QStringLiteral("CursorFigures"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(4, 0, 4, 2);
    layout->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        // Read-only lines that keep their whole text in view, however wide the values.
        auto* line = new QLineEdit(m_panel);
        line->setObjectName(QStringLiteral("CursorFigures(%1)").arg(i));
        line->setReadOnly(true);
        line->setFrame(false);
        line->setFocusPolicy(Qt::NoFocus);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        line->setPalette(palette);
        layout->addWidget(line);
        keepTextWhole(line);
        m_lines[i] = line;
    }
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CursorTool::measureSlice);
    showLines(kHint, "");
}

CursorTool::~CursorTool() {
    m_timer.stop();
}

void CursorTool::addMenuEntries(QMenu* menu) {
    auto entry = [this, menu](const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(false);
        return a;
    };
    m_setA = entry("mnuCursorA", "设光标A");
    m_setB = entry("mnuCursorB", "设光标B");
    m_clear = entry("mnuCursorClear", "清除光标");
    auto atSelected = [this](int which) {
        if (m_selected && m_sampleCount > 0) setCursor(which, m_selected());
    };
    connect(m_setA, &QAction::triggered, this, [atSelected] { atSelected(0); });
    connect(m_setB, &QAction::triggered, this, [atSelected] { atSelected(1); });
    connect(m_clear, &QAction::triggered, this, &CursorTool::clearCursors);
}

void CursorTool::loadStarted() {
    m_sampleCount = 0;
    m_stretch.reset();
    clearCursors();
    m_overlay->setEnabled(false);
    for (QAction* a : {m_setA, m_setB, m_clear})
        if (a) a->setEnabled(false);
}

void CursorTool::loadCompleted(std::uint64_t sampleCount) {
    m_sampleCount = sampleCount;
    m_overlay->setEnabled(sampleCount > 0);
    for (QAction* a : {m_setA, m_setB, m_clear})
        if (a) a->setEnabled(sampleCount > 0);
    updateOverlay();
}

void CursorTool::curveShown(int curve) {
    m_curve = curve;
    const PictureBox* box = m_cumulative[curve];
    m_overlay->setGeometry(box->geometry());
    m_overlay->setToolTip(box->toolTip());
    m_overlay->raise();
    m_overlay->show();
    updateOverlay();
    if (m_cursor[0] && m_cursor[1]) measure();
}

void CursorTool::setStretch(const CurveStretch& stretch) {
    m_stretch = stretch;
    updateOverlay();
}

void CursorTool::cancel() {
    m_timer.stop();
    m_measurement.cancel();
}

void CursorTool::clearCursors() {
    cancel();
    m_cursor = {};
    updateOverlay();
    showLines(kHint, "");
}

void CursorTool::clicked(double xTwips, bool second) {
    if (m_sampleCount == 0) return;
    m_beforeClick = m_cursor;
    m_clickTime.start();
    setCursor(second ? 1 : 0, m_stretch ? sampleAtStretchX(*m_stretch, xTwips, m_sampleCount)
                                        : sampleAtX(xTwips, m_sampleCount));
}

void CursorTool::undoClick() {
    if (!m_clickTime.isValid() || m_clickTime.elapsed() > QApplication::doubleClickInterval()) return;
    m_clickTime.invalidate();
    if (m_beforeClick == m_cursor) return;
    m_cursor = m_beforeClick;
    if (!m_cursor[0] && !m_cursor[1]) {
        cancel();
        updateOverlay();
        showLines(kHint, "");
        return;
    }
    showCursors();
}

void CursorTool::setCursor(int which, std::uint64_t k) {
    if (m_sampleCount == 0) return;
    m_cursor[which] = std::clamp<std::uint64_t>(k, 1, m_sampleCount);
    showCursors();
}

void CursorTool::showCursors() {
    updateOverlay();
    if (m_cursor[0] && m_cursor[1]) {
        measure();
        return;
    }
    const int set = m_cursor[0] ? 0 : 1;
    showLines(std::string("光标") + (set == 0 ? "A" : "B") + "：第 " + std::to_string(*m_cursor[set]) + " 组",
              set == 0 ? "Shift+单击累计曲线（或菜单“设光标B”）设光标B"
                       : "单击累计曲线（或菜单“设光标A”）设光标A");
}

void CursorTool::updateOverlay() {
    m_overlay->setBoxWidthTwips(m_cumulative[m_curve]->surface().width());
    auto place = [this](const std::optional<std::uint64_t>& k) -> std::optional<double> {
        if (!k || m_sampleCount == 0) return std::nullopt;
        return m_stretch ? stretchX(*m_stretch, static_cast<double>(*k)) : cursorX(*k, m_sampleCount);
    };
    m_overlay->setCursors(place(m_cursor[0]), place(m_cursor[1]));
}

void CursorTool::measure() {
    cancel();
    if (!m_measurement.begin(pathFromUtf8(m_state.recordingPath), *m_cursor[0], *m_cursor[1], m_curve)) {
        showLines(kHint, "");
        m_cursor = {};
        updateOverlay();
        m_dialogs.message(m_window, QStringLiteral("操作错误警告！！！"),
                          QString::fromStdString(m_measurement.error()));
        return;
    }
    showLines("光标A-B：计算中…", "");
    m_timer.start();
}

void CursorTool::measureSlice() {
    if (m_measurement.step(kSliceBudget)) return;
    m_timer.stop();
    if (m_measurement.done()) {
        const std::string text = cursorFiguresText(m_measurement.figures(), m_curve);
        const auto cut = text.find('\n');
        showLines(text.substr(0, cut), cut == std::string::npos ? "" : text.substr(cut + 1));
        return;
    }
    showLines(kHint, "");
    m_dialogs.message(m_window, QStringLiteral("操作错误警告！！！"),
                      QString::fromStdString(m_measurement.error()));
}

void CursorTool::showLines(const std::string& first, const std::string& second) {
    m_lines[0]->setText(QString::fromStdString(first));
    m_lines[1]->setText(QString::fromStdString(second));
    m_lines[0]->setCursorPosition(0);
    m_lines[1]->setCursorPosition(0);
}

} // namespace keln
