#pragma once

#include "motor/EconomicEvaluation.h"
#include "platform/DrawingSurface.h"

namespace keln {

// Fill colours of the zones, light enough for text and curves on top.
Color loadZoneColor(LoadZone zone);

// The evaluation's picture in an area of the surface (twips): the comprehensive-efficiency
// curve over load rates 0 to 1.2 on the zones' colours, beta_JJ and the load rate at the
// recording's mean input marked, and beneath it the recording's running time by load rate
// as bars, with a legend of the zones and their shares of the running time. Without the
// motor's figures, the reason takes the curve's place. The same drawing serves the
// evaluation window and the printed page.
void drawEconomicChart(DrawingSurface& surface, const EconomicVerdict& verdict, double left, double top,
                       double width, double height);

} // namespace keln
