#include "windows/ReceptionRun.h"

#include "acquisition/SampleDerivation.h"
#include "app/AppState.h"
#include "app/SettingsFile.h"
#include "platform/qt/Dialogs.h"

#include <algorithm>
#include <cmath>

namespace keln {

namespace {
// Frames handled before other events get their turn (only a burst of buffered bytes
// comes near it; the line carries 29 a second).
constexpr int kFramesPerTurn = 256;
// A timed run's end is checked at least this often, so it ends on time even when
// the instrument sends nothing.
constexpr int kEndCheckMs = 200;

QString errorTitle() {
    return QString::fromUtf8(kErrorTitle);
}
} // namespace

ReceptionRun::ReceptionRun(ReceptionWindow& window, Clock& clock, QObject* parent)
    : QObject(parent), m_window(window), m_session(window.state().run, window.state().settings, window.state().dataFolder, clock) {
    m_session.attachTrend(&m_trend);
    m_trend.watchMotor(&window.state().motor);
    m_endTimer.setSingleShot(true);
    m_continuation.setSingleShot(true);
    m_continuation.setInterval(0);
    connect(&m_link, &SerialLink::bytesArrived, this, &ReceptionRun::readPort);
    connect(&m_link, &SerialLink::lost, this, &ReceptionRun::lineLost);
    connect(&m_endTimer, &QTimer::timeout, this, &ReceptionRun::checkEndTime);
    connect(&m_continuation, &QTimer::timeout, this, &ReceptionRun::process);
}

ReceptionRun::~ReceptionRun() {
    abandon();
}

void ReceptionRun::startManual() {
    start(RunKind::Manual);
}
void ReceptionRun::startTimed() {
    start(RunKind::Timed);
}

void ReceptionRun::start(RunKind kind) {
    if (m_running) return;
    AppState& state = m_window.state();
    m_session.prepare(kind);
    m_window.applyCommandStep(kind == RunKind::Manual ? CommandStep::ManualRunBegins
                                                      : CommandStep::TimedRunBegins);
    m_window.holdRecordingCommands(true);

    QString message;
    if (!m_link.open(state.settings.commPort, state.dataFolder, &message)) {
        failToStart(message);
        return;
    }
    state.recordingPath = state.workingRecordingPath(); // the run writes the working recording
    if (!m_session.begin(state.motor.parameters)) {
        m_link.close();
        failToStart(
            QStringLiteral("%1\n数据接收未能开始。").arg(QString::fromStdString(m_session.writeError())));
        return;
    }
    m_window.showCurrentRecording(); // the run writes the working recording
    m_window.showWiringFindings({});
    m_running = true;
    m_lineLost = false;
    m_readoutPending = false;
    Q_EMIT began();
    if (kind == RunKind::Timed) {
        if (m_session.timeIsUp()) {
            endNormally();
            return;
        }
        checkEndTime();
    }
}

void ReceptionRun::stop() {
    if (!m_running || m_session.kind() != RunKind::Manual) return;
    m_window.applyCommandStep(CommandStep::StopPressed);
    m_window.state().run.keepReceiving = false;
    endNormally();
}

void ReceptionRun::readPort() {
    if (!m_running) return;
    const QByteArray bytes = m_link.readAll();
    m_session.arrive(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()));
    process();
}

void ReceptionRun::lineLost(const QString& reason) {
    if (!m_running || m_lineLost) return;
    // Whatever arrived is still read and recorded, then the run ends as if stopped.
    m_lineLost = true;
    m_lineLostReason = reason;
    const QByteArray rest = m_link.readAll();
    m_session.arrive(reinterpret_cast<const std::uint8_t*>(rest.constData()),
                     static_cast<std::size_t>(rest.size()));
    m_session.lineEnded();
    m_link.close();
    process();
}

void ReceptionRun::checkEndTime() {
    if (!m_running) return;
    if (m_session.timeIsUp()) {
        showReadout();
        endNormally();
        return;
    }
    const double ms = std::ceil(m_session.secondsLeft() * 1000);
    m_endTimer.start(static_cast<int>(std::clamp(ms, 1.0, double(kEndCheckMs))));
}

void ReceptionRun::process() {
    for (int handled = 0; m_running;) {
        const ReceptionSession::StepResult r = m_session.processNext();
        switch (r.step) {
        case ReceptionSession::Step::Frame:
            m_texts = readoutTexts(m_window.state().run.currentSample, m_window.state().run.elapsedTime);
            m_lagging = r.lagging;
            m_readoutPending = true;
            if (++handled == kFramesPerTurn) {
                // Nothing received waits in the program while the event loop runs.
                if (!m_session.handOver()) {
                    writeFailed();
                    return;
                }
                showReadout();
                m_continuation.start();
                return;
            }
            break;
        case ReceptionSession::Step::Waiting:
            showReadout();
            if (m_lineLost) endNormally();
            return;
        case ReceptionSession::Step::Over:
            showReadout();
            endNormally();
            return;
        case ReceptionSession::Step::WriteFailed:
            writeFailed();
            return;
        case ReceptionSession::Step::ReceiveError:
            showReadout();
            endFailed(QString::fromStdString(receiveErrorMessage(r.errorNumber)));
            return;
        }
    }
}

void ReceptionRun::writeFailed() {
    showReadout();
    endFailed(QStringLiteral("%1\n数据接收已停止，已写入的数据保留在记录文件中。")
                  .arg(QString::fromStdString(m_session.writeError())));
}

void ReceptionRun::showReadout() {
    if (!m_readoutPending) return;
    m_readoutPending = false;
    drawReadout(m_window.readoutSurfaces(), m_texts);
    m_window.setPowerFactorSuffix(m_lagging ? QStringLiteral("L") : QStringLiteral("C"));
    m_window.showWiringFindings(QString::fromStdString(m_session.wiring().text()));
    // The trend keeps them after the run, with its curves.
    if (m_session.wiring().text() != m_trend.wiringFindings())
        m_trend.setWiringFindings(m_session.wiring().text());
    Q_EMIT framesShown();
}

void ReceptionRun::halt() {
    m_running = false;
    m_endTimer.stop();
    m_continuation.stop();
    m_link.close();
}

void ReceptionRun::endNormally() {
    const RunKind kind = m_session.kind();
    halt();
    m_window.showWiringFindings({}); // they were about this run's wiring
    if (!m_session.finish(m_lineLost)) {
        writeFailed();
        return;
    }
    if (kind == RunKind::Manual) {
        m_window.applyCommandStep(CommandStep::StopPressed); // also when the line ended the run
        m_window.applyCommandStep(CommandStep::ManualRunEnds);
    } else {
        m_window.applyCommandStep(CommandStep::TimedRunEnds);
    }
    m_window.holdRecordingCommands(false);

    Dialogs& dialogs = m_window.dialogs();
    if (m_lineLost)
        dialogs.message(m_window.messageParent(), errorTitle(),
                        QStringLiteral("串口%1的连接已中断：%2\n数据接收已结束，已收到的数据均已记录。")
                            .arg(m_link.describe(), m_lineLostReason));
    if (dialogs.question(m_window.messageParent(), QStringLiteral("数据接收！！！"),
                         QStringLiteral("数据接收完成，是否保存？")) &&
        m_save)
        m_save();
    Q_EMIT ended();
}

void ReceptionRun::endFailed(const QString& message) {
    halt();
    m_window.showWiringFindings({});
    m_session.abandon();
    m_window.dialogs().message(m_window.messageParent(), errorTitle(), message);
    returnToStartState();
    Q_EMIT ended();
}

void ReceptionRun::failToStart(const QString& message) {
    m_window.dialogs().message(m_window.messageParent(), errorTitle(), message);
    returnToStartState();
    Q_EMIT ended();
}

void ReceptionRun::returnToStartState() {
    m_window.Load();
    m_window.applyCommandStep(CommandStep::RunEndedByReceiveError);
    m_window.holdRecordingCommands(false);
}

void ReceptionRun::abandon() {
    if (!m_running) return;
    halt();
    m_session.abandon();
}

} // namespace keln
