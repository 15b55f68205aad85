#pragma once

#include "windows/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <string>

namespace keln::test {

// The main window's commands in the order of the command-state table: "E"/"D" with
// "V"/"H" for the four buttons, "E"/"D" for the menu commands, separated by blanks.
inline std::string commandStateText(const MainWindow& form) {
    std::string s;
    for (const char* name : {"Command1", "Command3", "Command4", "Command2"}) {
        const auto* b = form.findChild<QPushButton*>(QLatin1String(name));
        s += std::string(b->isEnabled() ? "E" : "D") + (b->isVisibleTo(&form) ? "V " : "H ");
    }
    for (const char* name : {"mnuCLOSE", "mnuSAVEFILE", "mnuSAVE_AS"})
        s += form.findChild<QAction*>(QLatin1String(name))->isEnabled() ? "E " : "D ";
    // The 分析 menu's state is that of 数据分析: the menu also opens for the live trend,
    // which has a state of its own.
    s += form.findChild<QAction*>(QStringLiteral("mnuDAT"))->isEnabled() ? "E " : "D ";
    s += form.findChild<QMenu*>(QStringLiteral("mnuSet"))->menuAction()->isEnabled() ? "E " : "D ";
    s.pop_back();
    return s;
}

} // namespace keln::test
