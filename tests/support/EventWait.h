#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace keln::test {

// Runs the event loop until done() holds or the time is up; false when the time ran out.
// A window's sliced work goes on between the events, as it does for a user.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace keln::test
