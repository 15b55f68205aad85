/*
 * Adds the analysis window's export entries and carries out the exports: CSV of the whole
 * recording, of the displayed range or of the rows between cursors A and B, and a picture of the
 * two curve frames as PNG or SVG. A CSV export opens its own reader and writes through m_csv into
 * m_file in timer slices of about kSliceBudget, under a window-modal progress dialog that can
 * cancel. Every way a CSV export ends goes through endCsv, which stops the timer, discards an
 * unfinished file and releases the reader. Both exports produce the whole result first and replace
 * the target only when complete, so a failure leaves an existing file of that name unchanged.
 */
#include "analysis/ui/AnalysisExport.h"

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MemoryGuard.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace keln {

namespace {
const QString kErrorTitle = QStringLiteral("操作错误警告！！！");
constexpr int kFrameGap = 7; // pixels between the two frames, as in the window
} // namespace

AnalysisExport::AnalysisExport(AppState& state, Dialogs& dialogs, QWidget* window, QWidget* segmentFrame,
                               QWidget* cumulativeFrame)
    : QObject(window), m_state(state), m_dialogs(dialogs), m_window(window), m_segmentFrame(segmentFrame),
      m_cumulativeFrame(cumulativeFrame) {
    // A zero interval fires whenever the event loop is idle, so each csvSlice runs between window
    // events; running out of memory during a slice ends the export with the memory message instead
    // of leaving the timer running.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            csvSlice();
        } catch (const std::bad_alloc&) {
            endCsv(QString::fromStdString(outOfMemoryMessage(m_state.currentRecordingPath(), "导出")));
        }
    });
}

AnalysisExport::~AnalysisExport() {
    // Stops the slices, then deletes a progress dialog that an unfinished export left open.
    m_timer.stop();
    delete m_progress;
}

void AnalysisExport::addMenuEntries(QMenu* menu) {
    m_csvEntry = menu->addAction(QStringLiteral("导出数据(CSV)…"));
    m_csvEntry->setObjectName(QStringLiteral("mnuExportCsv"));
    m_stretchCsvEntry = menu->addAction(QStringLiteral("导出显示范围数据(CSV)…"));
    m_stretchCsvEntry->setObjectName(QStringLiteral("mnuExportStretchCsv"));
    m_cursorCsvEntry = menu->addAction(QStringLiteral("导出光标A–B数据(CSV)…"));
    m_cursorCsvEntry->setObjectName(QStringLiteral("mnuExportCursorCsv"));
    m_pictureEntry = menu->addAction(QStringLiteral("导出曲线图片…"));
    m_pictureEntry->setObjectName(QStringLiteral("mnuExportPicture"));
    // A null rows source means the whole recording; otherwise an empty result means the range is
    // not set, and a hint is shown instead of exporting.
    auto csv = [this](QAction* entry, std::function<Rows()> rowsOf) {
        connect(entry, &QAction::triggered, this, [this, rowsOf] {
            Rows rows;
            if (rowsOf && !(rows = rowsOf())) {
                m_dialogs.message(m_window, QStringLiteral("提示"),
                                  QStringLiteral("请先设好光标A和光标B，再导出两光标之间的数据。"));
                return;
            }
            // When runWithinMemory reports failure, endCsv with an empty failure undoes whatever
            // exportCsv had started, without a second message.
            if (!runWithinMemory(m_dialogs, m_window, outOfMemoryMessage(m_state.currentRecordingPath(), "导出"),
                                 [this, rows] { exportCsv(rows); }))
                endCsv(QString());
        });
    };
    csv(m_csvEntry, nullptr);
    // The row functions are looked up when the entry is triggered, so they can be set after the
    // menu is built; unset, they give an empty Rows.
    csv(m_stretchCsvEntry, [this] { return m_stretchRows ? m_stretchRows() : Rows(); });
    csv(m_cursorCsvEntry, [this] { return m_cursorRows ? m_cursorRows() : Rows(); });
    connect(m_pictureEntry, &QAction::triggered, this, [this] {
        runWithinMemory(m_dialogs, m_window, outOfMemoryMessage(m_state.currentRecordingPath(), "导出"),
                        [this] { exportPicture(); });
    });
    // The entries stay disabled until setAvailable(true).
    setAvailable(false);
}

void AnalysisExport::setAvailable(bool available) {
    // Null entries are skipped, so this may be called before addMenuEntries.
    for (QAction* a : {m_csvEntry, m_stretchCsvEntry, m_cursorCsvEntry, m_pictureEntry})
        if (a) a->setEnabled(available);
}

// Beside the recording, where the user keeps what belongs to it.
QString AnalysisExport::dialogDirectory() const {
    const auto folder = pathFromUtf8(m_state.recordingPath).parent_path();
    // A recording path without a parent gives an empty folder, and the data folder is offered
    // instead.
    return QString::fromStdString(pathToUtf8(folder.empty() ? m_state.dataFolder.directory() : folder));
}

void AnalysisExport::exportCsv(Rows rows) {
    if (exporting()) return;
    const QString target =
        askSaveFileName(m_dialogs, m_window, QStringLiteral("导出数据(CSV)"),
                        QStringLiteral("CSV 文件(*.csv)"), QStringLiteral("csv"), dialogDirectory());
    if (target.isEmpty()) return;

    // The export reads through its own reader on recordingPath, which lives until endCsv releases
    // it.
    m_reader = std::make_unique<RecordingReader>();
    if (!m_reader->open(pathFromUtf8(m_state.recordingPath))) {
        m_dialogs.message(m_window, kErrorTitle, QString::fromStdString(m_reader->error()));
        m_reader.reset();
        return;
    }
    if (!m_csv.begin(*m_reader)) {
        m_dialogs.message(m_window, kErrorTitle,
                          QStringLiteral("记录文件%1已损坏，无法导出。")
                              .arg(QString::fromStdString(quotedPath(pathFromUtf8(m_state.recordingPath)))));
        m_reader.reset();
        return;
    }
    // setRows is called only when a range was chosen.
    if (rows) m_csv.setRows(rows->first, rows->second);
    std::string reason;
    if (!m_file.create(pathFromUtf8(target.toStdString()), &reason, pathFromUtf8(m_state.recordingPath))) {
        m_dialogs.message(m_window, kErrorTitle,
                          QStringLiteral("无法写入文件%1：%2。")
                              .arg(QString::fromStdString(quotedPath(pathFromUtf8(target.toStdString()))),
                                   QString::fromStdString(reason)));
        m_reader.reset();
        return;
    }
    m_target = target;
    // The range 0..1000 carries progress in thousandths.
    m_progress =
        new QProgressDialog(QStringLiteral("正在导出数据…"), QStringLiteral("取消"), 0, 1000, m_window);
    m_progress->setObjectName(QStringLiteral("ExportProgress"));
    m_progress->setWindowTitle(QStringLiteral("导出数据(CSV)"));
    m_progress->setWindowModality(Qt::WindowModal);
    // With auto close and reset off, the dialog stays until endCsv removes it; with a 500 ms
    // minimum duration, short exports never show it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(500);
    m_progress->setValue(0);
    // Cancelling ends through endCsv like every other end.
    connect(m_progress, &QProgressDialog::canceled, this, [this] { endCsv(QString()); });
    m_timer.start();
}

void AnalysisExport::csvSlice() {
    // Closing the dialog cancels as its button does.
    if (!m_progress || m_progress->wasCanceled()) {
        endCsv(QString());
        return;
    }
    std::FILE* out = m_file.file();
    const auto write = [out](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    };
    // Each slice writes whole blocks until the export is finished or the budget is spent, and
    // always at least one block.
    const auto until = std::chrono::steady_clock::now() + kSliceBudget;
    do {
        // errno is cleared so that only an errno set by this block's writes is reported; EIO is
        // reported when none was set.
        errno = 0;
        if (!m_csv.writeBlock(write)) {
            endCsv(QStringLiteral("无法写入文件%1：%2。")
                       .arg(QString::fromStdString(quotedPath(pathFromUtf8(m_target.toStdString()))),
                            QString::fromStdString(systemReason(errno ? errno : EIO))));
            return;
        }
    } while (!m_csv.finished() && std::chrono::steady_clock::now() < until);
    if (!m_csv.finished()) {
        // Example: progress 0.42 shows 420 of 1000.
        const double done = m_csv.progress();
        if (m_progress) m_progress->setValue(static_cast<int>(done * 1000));
        return;
    }
    std::string reason;
    // finish completes the written file and replaceTarget puts it under the target name; either
    // failure reports its reason.
    if (!m_file.finish(&reason) || !m_file.replaceTarget(&reason)) {
        endCsv(QStringLiteral("无法写入文件%1：%2。")
                   .arg(QString::fromStdString(quotedPath(pathFromUtf8(m_target.toStdString()))),
                        QString::fromStdString(reason)));
        return;
    }
    endCsv(QString());
}

// Ends the export: completed, cancelled (an empty failure) or failed. Whatever was not
// completed leaves no file behind, and a file the name had before stays as it was.
void AnalysisExport::endCsv(const QString& failure) {
    m_timer.stop();
    m_file.discard();
    m_reader.reset();
    if (m_progress) {
        // Disconnecting first keeps the dialog from calling endCsv again while it is being
        // removed.
        m_progress->disconnect(this);
        m_progress->hide(); // before any message, which it would cover
        // deleteLater, because endCsv may be running from the dialog's own canceled signal.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // A cancel or a success shows nothing; a failure also says that the existing file is
    // unchanged.
    if (!failure.isEmpty())
        m_dialogs.message(m_window, kErrorTitle, failure + QStringLiteral("原有的同名文件未改变。"));
}

QSize AnalysisExport::pictureSize() const {
    // The frames are stacked with kFrameGap between them, as wide as the wider one: 800×300 over
    // 780×400 gives 800×707.
    return {std::max(m_segmentFrame->width(), m_cumulativeFrame->width()),
            m_segmentFrame->height() + kFrameGap + m_cumulativeFrame->height()};
}

void AnalysisExport::exportPicture() {
    const QString target = askSaveFileName(m_dialogs, m_window, QStringLiteral("导出曲线图片"),
                                           QStringLiteral("PNG 图片(*.png);;SVG 矢量图(*.svg)"),
                                           QStringLiteral("png"), dialogDirectory());
    if (target.isEmpty()) return;
    QString error;
    if (!writePicture(target, error)) m_dialogs.message(m_window, kErrorTitle, error);
}

bool AnalysisExport::writePicture(const QString& path, QString& error) {
    // The scroll bar belongs to the window, not to the curve.
    auto* scroll = m_cumulativeFrame->findChild<QScrollBar*>(); // the sample scroll bar, its only one
    const bool scrollShown = scroll && scroll->isVisible();
    // Hidden before measuring and painting so that it is absent from the picture, and shown again
    // afterwards whatever the outcome.
    if (scrollShown) scroll->hide();
    const QSize size = pictureSize();
    auto paint = [&](QPainter& painter) {
        // The background is filled first because rendering with DrawChildren alone does not paint
        // the frames' window background.
        painter.fillRect(QRect(QPoint(), size), m_window->palette().window());
        m_segmentFrame->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
        m_cumulativeFrame->render(&painter, QPoint(0, m_segmentFrame->height() + kFrameGap), QRegion(),
                                  QWidget::DrawChildren);
    };
    const QString named = QString::fromStdString(quotedPath(pathFromUtf8(path.toStdString())));
    // Rendering goes to memory; the target is written only by writeFileAtomically at the end.
    QBuffer file;
    bool ok = file.open(QIODevice::WriteOnly);
    // The suffix chooses the format; any other name, .png included, gives PNG.
    if (ok && path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(), size));
        svg.setTitle(m_window->windowTitle());
        QPainter painter(&svg);
        paint(painter);
        ok = painter.end();
    } else if (ok) {
        // The image is made at the window's device pixel ratio: 800×707 at ratio 2 gives 1600×1414
        // pixels.
        const qreal ratio = m_window->devicePixelRatioF();
        QImage image(size * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        paint(painter);
        // The painter is ended before saving so that all drawing is in the image.
        painter.end();
        ok = image.save(&file, "PNG");
    }
    if (scrollShown) scroll->show();
    // Written whole or not at all: a failed export keeps an older picture of that name.
    std::string reason = "无法生成图片";
    if (!ok || !writeFileAtomically(
                   pathFromUtf8(path.toStdString()),
                   std::string_view(file.data().constData(), static_cast<std::size_t>(file.data().size())),
                   &reason)) {
        error = QStringLiteral("无法写入图片文件%1：%2。原有的同名文件未改变。")
                    .arg(named, QString::fromStdString(reason));
        return false;
    }
    return true;
}

} // namespace keln
