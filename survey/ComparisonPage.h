#pragma once

#include "motor/EconomicEvaluation.h"

#include <string>

namespace keln {

class DrawingSurface;

// The page of a before-and-after comparison: both recordings named, their figures side by
// side, the yearly saving and both load-rate distributions drawn over each other.
void printComparisonPage(DrawingSurface& page, const std::string& beforeFile, const EconomicVerdict& before,
                         const std::string& afterFile, const EconomicVerdict& after);

} // namespace keln
