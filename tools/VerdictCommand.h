#pragma once

#include "motor/EconomicEvaluation.h"
#include "survey/RecordingSurvey.h"
#include "tools/AdviceOptions.h"
#include "tools/FieldOutput.h"

#include <optional>
#include <string>
#include <vector>

namespace keln::cli {

int runVerdict(const std::vector<std::string>& args);

// What the replacement advice needs, where it is asked for (the motor price is taken
// from the options when the recordings are evaluated).
struct AdviceRequest : SurveyAdvice {
    AdviceOptions options;
};

// The advice the options ask for, its library read once for all recordings; a library
// that cannot be read is said on stderr under the command's name (the rows then say
// that there is no advice).
AdviceRequest adviceRequest(const AdviceOptions& options, const char* command);

// One recording's evaluation, or why there is none.
struct VerdictOutcome : SurveyEntry {
    const AdviceOptions* adviceOptions = nullptr; // where advice was asked for
};

// The recordings evaluated as verdict evaluates them, spread over the cores; the outcomes
// keep the order of files.
std::vector<VerdictOutcome> evaluateVerdicts(const std::vector<std::string>& files,
                                             const EconomicSettings& settings, const AdviceRequest* advice);
// verdict's fields of one outcome (the advice's too where it was asked for).
std::vector<Field> verdictFields(const VerdictOutcome& outcome);

} // namespace keln::cli
