#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace keln {

// The commands of the main window whose enabled or visible state changes with the
// program's state.
enum class Command { TimedRun, ManualRun, Stop, Analysis, Close, Save, SaveAs, AnalysisMenu, SettingsMenu };
inline constexpr int kCommandCount = 9;

enum class CommandStep {
    StartUp,
    TimedRunBegins,
    TimedRunEnds,
    ManualRunBegins,
    StopPressed,
    ManualRunEnds,
    RunEndedByReceiveError,
    OpenSucceeds,
    Close,
    SaveAsSucceeds,
    SaveSucceeds,
};
inline constexpr int kCommandStepCount = 11;

// What one step does to one command; an empty optional leaves that property as it is.
struct CommandState {
    std::optional<bool> enabled;
    std::optional<bool> visible;
};
using CommandStateRow = std::array<CommandState, kCommandCount>;

const CommandStateRow& commandStatesFor(CommandStep step);
std::string_view commandName(Command command);

} // namespace keln
