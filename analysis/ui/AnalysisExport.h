#pragma once

#include "evaluation/RecordingExport.h"
#include "platform/ReplacementFile.h"
#include "recording/RecordingFile.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class QWidget;

namespace keln {

struct AppState;
class Dialogs;

// The analysis window's exports. "导出数据(CSV)…" writes the loaded recording as the
// command line's export writes it, in slices with a progress dialog that can cancel,
// under a temporary name that takes the chosen one only when complete. "导出曲线图片…"
// writes the curve frames on view (segment and cumulative boxes with their scales and
// titles), rendered by the window's own widgets, as PNG or SVG.
class AnalysisExport : public QObject {
    Q_OBJECT
public:
    // frames: the segment frame above the cumulative frame, as the window shows them.
    AnalysisExport(AppState& state, Dialogs& dialogs, QWidget* window, QWidget* segmentFrame,
                   QWidget* cumulativeFrame);
    ~AnalysisExport() override;

    void addMenuEntries(QMenu* menu);
    // The entries work on a completed load only.
    void setAvailable(bool available);

    // Rows first..last of the samples (from 1, inclusive); all when none.
    using Rows = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    // The stretch on view and the cursors' span, for the entries that export them.
    void setRowSources(std::function<Rows()> stretch, std::function<Rows()> cursors) {
        m_stretchRows = std::move(stretch);
        m_cursorRows = std::move(cursors);
    }
    void exportCsv(Rows rows = std::nullopt);
    void exportPicture();
    bool exporting() const { return m_timer.isActive(); }
    QProgressDialog* progressDialog() const { return m_progress; }

    // Writes the picture to path: SVG when its name ends in .svg, else PNG. False with a
    // Chinese reason when it cannot be written.
    bool writePicture(const QString& path, QString& error);
    // The picture's size in the window's logical pixels.
    QSize pictureSize() const;

    static constexpr std::chrono::milliseconds kSliceBudget{15};

private:
    void csvSlice();
    void endCsv(const QString& failure);
    QString dialogDirectory() const;

    AppState& m_state;
    Dialogs& m_dialogs;
    QWidget* m_window;
    QWidget* m_segmentFrame;
    QWidget* m_cumulativeFrame;
    QAction* m_csvEntry = nullptr;
    QAction* m_pictureEntry = nullptr;
    QAction* m_stretchCsvEntry = nullptr;
    QAction* m_cursorCsvEntry = nullptr;
    std::function<Rows()> m_stretchRows, m_cursorRows;

    std::unique_ptr<RecordingReader> m_reader;
    RecordingCsvExport m_csv;
    ReplacementFile m_file;
    QString m_target;
    QPointer<QProgressDialog> m_progress;
    QTimer m_timer;
};

} // namespace keln
