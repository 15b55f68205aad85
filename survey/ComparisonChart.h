#pragma once

#include "motor/EconomicEvaluation.h"
#include "platform/DrawingSurface.h"
#include "survey/RecordingComparison.h"

#include <string>
#include <vector>

namespace keln {

// One line of a before-and-after comparison as people read it: the figure's name and
// its value in each recording ("—" where it does not exist).
struct ComparisonRow {
    std::string name;
    std::string before;
    std::string after;
};

std::vector<ComparisonRow> comparisonRows(const EconomicVerdict& before, const EconomicVerdict& after,
                                          const RecordingComparison& comparison);
// The yearly saving in one line: "年节约电量 … kWh，年节约电费 … 元（…）", or why there is none.
std::string comparisonSavingLine(const RecordingComparison& comparison, const EconomicSettings& settings);

// Both recordings' running time by load rate (5 % bins, each at its own motor's load
// rate) over each other in an area of the surface (twips): the earlier as filled bars,
// the later as outlined ones, with a legend. A recording without running samples or
// motor data is named in the legend with the reason.
void drawLoadRateComparison(DrawingSurface& surface, const EconomicVerdict& before,
                            const EconomicVerdict& after, double left, double top, double width,
                            double height);

} // namespace keln
