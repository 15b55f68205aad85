#pragma once

#include "analysis/RecordingLoad.h"
#include "analysis/SelectedSample.h"
#include "curves/CurveGrid.h"
#include "curves/CurveStretch.h"
#include "curves/StretchDrawing.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;

namespace keln {

class AnalysisExport;
struct AppState;
class CursorTool;
class Dialogs;
class PictureBox;

// The analysis window: loads the current recording, draws its ten cumulative curves,
// shows one selected sample with the segment curves around it, and cycles the curve on
// view. The load runs in slices between window events, so the window stays usable and
// the curves grow on screen.
class AnalysisWindow : public QMainWindow {
    Q_OBJECT
public:
    AnalysisWindow(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // The window's Load: titles, caption, sample count, scroll bar, curve on view, marks.
    void Load();
    // "重绘曲线": (re)loads the recording; returns at once, the load goes on in slices.
    void startLoad();
    bool loading() const { return m_load && m_load->running(); }
    // A stretch is still being drawn into the box on view.
    bool drawingStretch() const { return m_drawTimer.isActive(); }
    // "查 询": the sample number typed beside it, clamped to the recording.
    void query();
    // "曲线选择": the next of the ten curves on view.
    void nextCurve();
    // The curve chosen in 操作菜单 > 曲线选择.
    void showCurveNumber(int curve);
    // The segment-size entries: n samples on each side of the selected one.
    void setSegmentHalfWidth(int n);
    // " 打 印": the print settings dialog, modeless, at 1000, 1000 twips.
    void showPrintDialog();

    // The stretch of the cumulative box: the whole run after a load; zoomed by a band
    // dragged over the box, the wheel, the keys and menu entries; the views before it
    // kept for 上一视图.
    const CurveStretch& stretch() const { return m_stretch; }
    void showStretch(const CurveStretch& stretch, bool remember = true);
    void zoomBy(double factor);
    void panBy(double share);
    void showWholeRun();
    void previousView();
    void zoomToCursors();
    // 纵轴适应显示范围: the value scale fitted to the stretch instead of the whole run's.
    void setFitScale(bool fit);
    bool fitScale() const { return m_fitScale; }

    PictureBox* valueBox(int i) const { return m_values[i]; }
    PictureBox* cumulativeBox(int c) const { return m_cumulative[c]; }
    PictureBox* segmentBox(int c) const { return m_segment[c]; }
    QMenu* menu() const { return m_operationsMenu; }
    // The analyst's tools: cursors on the cumulative curve, exports of data and pictures.
    CursorTool& cursors() const { return *m_cursors; }
    AnalysisExport& exports() const { return *m_export; }

    // Work of one load slice; the window system runs between slices. The turn that runs
    // a slice also shows the sample reached and repaints the window: the budget leaves
    // room for that within 25 ms.
    static constexpr std::chrono::milliseconds kSliceBudget{10};

Q_SIGNALS:
    // The window has closed (by its commands or by the window system).
    void closed();
    // F12: the program ends at once.
    void endProgram();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSampleFrame(QWidget* client);
    void buildCurveFrames(QWidget* client);
    void buildQueryAndButtons(QWidget* client);
    void buildMenu();
    PictureBox* addValueBox(QWidget* frame, int index, int left, int top, int width);

    void loadSlice();
    void finishLoad();
    void failLoad(const std::string& message);
    void setLoadingControls(bool loading);
    void updateCaption();
    void showCurve();
    void showScaleLabels(bool withTimeUnit);
    void showSampleDisplay(const SampleDisplay& display);
    void select(std::uint64_t k);
    void scrolled(int value);
    void showSelection(std::uint64_t k);
    void markSegmentEntries();
    void buildStretchEntries();
    void applyStretch();
    void drawShownCurve();
    void drawSlice();
    void stopDrawing();
    CurveScale shownScale(int curve) const;
    bool stretchWorks() const;
    CurveBoxes surfacesOf(const std::array<PictureBox*, kCurveCount>& boxes) const;

    AppState& m_state;
    Dialogs& m_dialogs;
    QString m_captionPath;
    std::array<PictureBox*, 20> m_values{};
    std::array<PictureBox*, kCurveCount> m_cumulative{};
    std::array<PictureBox*, kCurveCount> m_segment{};
    std::array<QLabel*, kMaxValueLabels> m_cumulativeValueLabels{};
    std::array<QLabel*, kMaxValueLabels> m_segmentValueLabels{};
    std::array<QLabel*, kMaxTimeLabels> m_timeLabels{};
    QLabel* m_timeUnitLabel = nullptr;
    QLabel* m_valueUnitLabel = nullptr;
    QLabel* m_powerFactorSuffix = nullptr;
    QLabel* m_sampleTotal = nullptr;
    QGroupBox* m_segmentFrame = nullptr;
    QGroupBox* m_cumulativeFrame = nullptr;
    QGroupBox* m_motorFrame = nullptr;
    QScrollBar* m_sampleScroll = nullptr;
    QLineEdit* m_sampleNumberEdit = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QPushButton* m_queryButton = nullptr;
    QPushButton* m_nextCurveButton = nullptr;
    QMenu* m_operationsMenu = nullptr;
    QMenu* m_segmentMenu = nullptr;
    std::array<QAction*, 3> m_segmentEntries{}; // 10, 20 and 40 samples
    QAction* m_printEntry = nullptr;
    QAction* m_closeEntry = nullptr;
    std::array<QAction*, kCurveCount> m_curveEntries{};

    QLabel* m_stretchLine = nullptr;
    std::vector<QAction*> m_stretchEntries;
    QAction* m_fitEntry = nullptr;
    CurveStretch m_stretch;
    std::vector<CurveStretch> m_history;
    bool m_fitScale = false;
    // What each cumulative box shows: the stretch and whether fitted; none while loading.
    struct Drawn {
        CurveStretch stretch;
        bool fitted = false;
        bool operator==(const Drawn&) const = default;
    };
    std::array<std::optional<Drawn>, kCurveCount> m_drawn;
    // A stretch needing many samples from the file is drawn in slices.
    std::unique_ptr<StretchDrawing> m_drawing;
    QTimer m_drawTimer;

    CursorTool* m_cursors = nullptr;
    AnalysisExport* m_export = nullptr;
    std::unique_ptr<RecordingLoad> m_load;
    QTimer m_loadTimer;
    bool m_loaded = false;      // a load has completed: selection works
    bool m_scalesShown = false; // the scales of a load are there to label
};

} // namespace keln
