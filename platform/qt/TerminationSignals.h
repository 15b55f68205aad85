#pragma once

#include <QObject>

class QSocketNotifier;

namespace keln {

// SIGTERM (a logout, a shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// closed) delivered as a Qt signal on the window's thread, so that the program ends as
// it does from its menu and removes what it leaves behind. The handler only writes one
// byte into a pipe; everything else happens in the event loop. One at a time; the
// systems' default actions return when it is destroyed. Nothing on Windows.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace keln
