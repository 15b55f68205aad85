#pragma once

#include "analysis/CursorMeasurement.h"
#include "curves/CurveStretch.h"
#include "curves/CurveTable.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;

namespace keln {

struct AppState;
class CursorOverlay;
class Dialogs;
class PictureBox;

// The two cursors of the analysis window's cumulative curve and their figures: a click
// on the curve sets A, Shift+click sets B; from the keyboard, the menu entries
// "设光标A" and "设光标B" set them at the selected sample. Between them the window shows
// Δt, the mean, minimum and maximum of the quantity on view and the energies, measured
// from the file in slices so that a long span never holds up the window.
class CursorTool : public QObject {
    Q_OBJECT
public:
    CursorTool(AppState& state, Dialogs& dialogs, QWidget* window,
               const std::array<PictureBox*, kCurveCount>& cumulative);
    ~CursorTool() override;

    // The two lines of figures, for the window to place (below its frames).
    QWidget* figuresPanel() const { return m_panel; }
    void addMenuEntries(QMenu* menu);
    // The sample the menu entries set a cursor at.
    void setSelectedSample(std::function<std::uint64_t()> selected) { m_selected = std::move(selected); }

    // A load starts: the cursors go, nothing can be set until it completes.
    void loadStarted();
    void loadCompleted(std::uint64_t sampleCount);
    // The curve on view changed: the overlay moves onto its box and the figures follow.
    void curveShown(int curve);
    // The stretch the box shows: clicks and the cursor lines follow it.
    void setStretch(const CurveStretch& stretch);
    void cancel();

    void setCursorA(std::uint64_t k) { setCursor(0, k); }
    void setCursorB(std::uint64_t k) { setCursor(1, k); }
    void clearCursors();
    std::optional<std::uint64_t> cursorA() const { return m_cursor[0]; }
    std::optional<std::uint64_t> cursorB() const { return m_cursor[1]; }
    bool measuring() const { return m_timer.isActive(); }
    CursorOverlay* overlay() const { return m_overlay; }

    // Work of one measuring slice.
    static constexpr std::chrono::milliseconds kSliceBudget{15};

private:
    void setCursor(int which, std::uint64_t k);
    // The overlay and the figures of the cursors as they stand (at least one set).
    void showCursors();
    void clicked(double xTwips, bool second);
    // A double-click queries the sample under the pointer: its first click is taken
    // back, so that it moves no cursor.
    void undoClick();
    void measure();
    void measureSlice();
    void showLines(const std::string& first, const std::string& second);
    void updateOverlay();

    AppState& m_state;
    Dialogs& m_dialogs;
    QWidget* m_window;
    std::array<PictureBox*, kCurveCount> m_cumulative;
    CursorOverlay* m_overlay = nullptr;
    QWidget* m_panel = nullptr;
    std::array<QLineEdit*, 2> m_lines{};
    QAction* m_setA = nullptr;
    QAction* m_setB = nullptr;
    QAction* m_clear = nullptr;
    std::function<std::uint64_t()> m_selected;
    std::array<std::optional<std::uint64_t>, 2> m_cursor;
    std::array<std::optional<std::uint64_t>, 2> m_beforeClick;
    QElapsedTimer m_clickTime; // since the last click that set a cursor
    std::uint64_t m_sampleCount = 0;
    int m_curve = 0;
    std::optional<CurveStretch> m_stretch; // the whole run when none
    CursorMeasurement m_measurement;
    QTimer m_timer;
};

} // namespace keln
