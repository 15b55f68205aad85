#pragma once

#include "motor/EconomicEvaluation.h"
#include "motor/ReplacementAdvice.h"

#include <string>

namespace keln {

class DrawingSurface;
struct ReportRequest;

// The page of the economic-operation evaluation: title, the recording and the report's
// identification, the verdict, the figures in two columns and the evaluation's picture as
// the evaluation window draws it, below them to the foot of the page. The replacement
// advice, where given, follows the figures.
void printEconomicPage(DrawingSurface& page, const EconomicVerdict& verdict, const std::string& recordingPath,
                       const ReportRequest& request, const ReplacementAdvice* advice = nullptr);

} // namespace keln
