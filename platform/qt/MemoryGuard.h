#pragma once

#include "platform/qt/Dialogs.h"

#include <QString>

#include <new>
#include <string>

namespace keln {

// Runs a command of a window; an allocation that fails inside it (a recording of
// billions of samples) is reported with the given message instead of ending the
// program, and the window stays usable. False when it failed.
template <class Command>
bool runWithinMemory(Dialogs& dialogs, QWidget* parent, const std::string& message, Command&& command) {
    try {
        command();
        return true;
    } catch (const std::bad_alloc&) {
        dialogs.message(parent, QStringLiteral("操作错误警告！！！"), QString::fromStdString(message));
        return false;
    }
}

} // namespace keln
