/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received(): the handler writes the signal
 * number as one byte into a non-blocking pipe, a notifier on the read end wakes the event loop,
 * and drain() emits each byte it reads. The pipe is process-wide, so only an object that finds it
 * closed installs the handlers.
 */
#include "platform/qt/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keln {

#ifdef Q_OS_UNIX
namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe's ends; the write end is all the handler touches.
int s_pipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber) {
    // errno is restored because write() may change it under the interrupted code.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace
#endif

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    // If another instance already owns the pipe, this one keeps no notifier, so its destructor
    // leaves everything alone.
    if (s_pipe[0] >= 0 || ::pipe(s_pipe) != 0) return;
    for (const int end : s_pipe) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    if (!m_notifier) return;
    for (const int s : kSignals)
        ::signal(s, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
#endif
}

void TerminationSignals::drain() {
#ifdef Q_OS_UNIX
    char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(s_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(static_cast<unsigned char>(bytes[i]));
#endif
}

} // namespace keln
