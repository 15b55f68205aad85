#pragma once

#include "app/AppState.h"
#include "evaluation/RecordingPass.h"

#include <string>

namespace keln {

// The current recording (the working file where the state names none) evaluated whole,
// without drawing, into the state as the analysis window's load leaves it: the loaded
// recording's figures, its motor as the motor under test and its duration as the run's.
// False with the reason, the state's loaded recording empty, when it cannot be read;
// false with the error empty where visit ended the pass.
bool loadIntoState(AppState& state, std::string& error, const std::string& action = "分析",
                   const KeptTables& kept = {}, SampleVisitor* visit = nullptr);

} // namespace keln
