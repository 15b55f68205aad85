#pragma once

#include "survey/RecordingSurvey.h"

#include <string>
#include <vector>

namespace keln {

class DrawingSurface;

// The motors of a survey ranked by saving potential: the best advice's yearly saving in
// yuan, largest first; those without advice after them in the order given.
std::vector<const SurveyEntry*> rankedBySaving(const std::vector<const SurveyEntry*>& entries);

// The plant's summary report: the survey's totals, the zones' shares of the motors and
// of the yearly energy as a chart, and the motors ranked by saving potential, on as many
// pages as the ranking needs.
void printPlantSummary(DrawingSurface& page, const std::string& folder,
                       const std::vector<const SurveyEntry*>& entries);

} // namespace keln
