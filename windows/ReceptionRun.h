#pragma once

#include "acquisition/LiveReadout.h"
#include "acquisition/ReceptionSession.h"
#include "curves/LiveTrend.h"
#include "platform/qt/SerialLink.h"
#include "windows/ReceptionWindow.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace keln {

class Clock;

// Manual and timed reception runs of the main window. Event-driven: bytes come in on
// the port's readyRead, a timed run's end time is watched by a timer, and the stop
// button ends a manual run at once, whether or not data are arriving.
class ReceptionRun : public QObject {
    Q_OBJECT
public:
    ReceptionRun(ReceptionWindow& window, Clock& clock, QObject* parent = nullptr);
    ~ReceptionRun() override;

    void setClock(Clock& clock) { m_session.setClock(clock); }
    // What Yes to "数据接收完成，是否保存？" runs: the Save command.
    void setSaveCommand(std::function<void()> save) { m_save = std::move(save); }

    bool isRunning() const { return m_running; }
    const ReceptionSession& session() const { return m_session; }
    // The curves of the run, from its begin until the next run begins.
    const LiveTrend& trend() const { return m_trend; }

    void startManual(); // 手动接收
    void startTimed();  // 定时接收
    void stop();        // 终止接收
    // The program is ending: the file is closed as it stands and the port released.
    void abandon();

Q_SIGNALS:
    // A run, or an attempt to start one, is over and its messages have been answered.
    void ended();
    // A run has begun: its working file is written and its trend is empty.
    void began();
    // Frames received since the last time are shown (in the readout and the trend).
    void framesShown();

private:
    void start(RunKind kind);
    void readPort();
    void lineLost(const QString& reason);
    void checkEndTime();
    void process();
    void endNormally();
    void endFailed(const QString& message);
    // The run ends on a sample or trailer that could not be written.
    void writeFailed();
    void failToStart(const QString& message);
    void returnToStartState();
    void halt();
    void showReadout();

    ReceptionWindow& m_window;
    LiveTrend m_trend; // before the session, which feeds it
    ReceptionSession m_session;
    SerialLink m_link;
    QTimer m_endTimer;     // a timed run's end time
    QTimer m_continuation; // the rest of a large batch of frames, after other events
    std::function<void()> m_save;
    bool m_running = false;
    bool m_lineLost = false;
    QString m_lineLostReason;
    ReadoutTexts m_texts;
    bool m_lagging = false;
    bool m_readoutPending = false;
};

} // namespace keln
