#include "app/StateLoad.h"

namespace keln {

bool loadIntoState(AppState& state, std::string& error, const std::string& action, const KeptTables& kept,
                   SampleVisitor* visit) {
    state.loaded = {};
    if (state.recordingPath.empty()) state.recordingPath = state.workingRecordingPath();
    std::optional<LoadedRecording> loaded = evaluateRecording(state.recordingPath, error, action, kept, visit);
    if (!loaded) return false;
    state.settings.runDuration = loaded->duration;
    state.motor.take(loaded->motor.parameters);
    state.loaded = std::move(*loaded);
    return true;
}

} // namespace keln
