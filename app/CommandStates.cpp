#include "app/CommandStates.h"

namespace keln {

namespace {

// E enabled, D disabled, V visible, H hidden; "" leaves the command as it is.
// Columns (object names): Command1 (timed run), Command3 (manual run), Command4 (stop),
// Command2 (analysis), mnuCLOSE, mnuSAVEFILE, mnuSAVE_AS, mnuTTT (the analysis menu), mnuSet
constexpr const char* kTable[kCommandStepCount][kCommandCount] = {
    /* start-up               */ {"E", "", "H", "D", "D", "D", "D", "D", "E"},
    /* timed run begins       */ {"D", "D", "D", "", "", "", "", "", ""},
    /* timed run ends         */ {"E", "E", "E", "E", "E", "E", "D", "E", "E"},
    /* manual run begins      */ {"D", "HD", "VE", "D", "", "", "", "", ""},
    /* stop pressed           */ {"E", "VE", "HD", "E", "", "", "", "", ""},
    /* manual run ends        */ {"E", "", "", "E", "E", "E", "D", "E", "E"},
    /* run ended by rx error  */ {"E", "VE", "H", "D", "D", "D", "D", "D", "E"},
    /* Open succeeds          */ {"D", "D", "D", "E", "E", "D", "E", "E", ""},
    /* Close                  */ {"E", "E", "E", "D", "D", "D", "D", "D", "E"},
    /* Save As succeeds       */ {"D", "", "", "E", "E", "D", "E", "E", "D"},
    /* Save succeeds          */ {"E", "E", "D", "E", "E", "E", "D", "E", "E"},
};

CommandState parseCell(std::string_view cell) {
    CommandState state;
    for (char c : cell) {
        switch (c) {
        case 'E':
            state.enabled = true;
            break;
        case 'D':
            state.enabled = false;
            break;
        case 'V':
            state.visible = true;
            break;
        case 'H':
            state.visible = false;
            break;
        }
    }
    return state;
}

std::array<CommandStateRow, kCommandStepCount> buildRows() {
    std::array<CommandStateRow, kCommandStepCount> rows{};
    for (int step = 0; step < kCommandStepCount; ++step)
        for (int command = 0; command < kCommandCount; ++command)
            rows[step][command] = parseCell(kTable[step][command]);
    return rows;
}

} // namespace

const CommandStateRow& commandStatesFor(CommandStep step) {
    static const std::array<CommandStateRow, kCommandStepCount> rows = buildRows();
    return rows[static_cast<int>(step)];
}

std::string_view commandName(Command command) {
    static constexpr std::string_view names[kCommandCount] = {"Command1",   "Command3", "Command4",
                                                              "Command2",   "mnuCLOSE", "mnuSAVEFILE",
                                                              "mnuSAVE_AS", "mnuTTT",   "mnuSet"};
    return names[static_cast<int>(command)];
}

} // namespace keln
