#pragma once

#include "curves/CurveGrid.h"
#include "evaluation/SampleRange.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keln {

// The stretch of a recording a cumulative box shows, in sample units: sample k of N
// lies at u = k, the run spans u = 0 to N (sample k's elapsed time is k × T / N). The
// whole run is 0..N, so a box on the whole run draws sample k at x = 6000 k / N as the
// load does; a stretch from..to draws it at 6000 (k − from) / (to − from).
struct CurveStretch {
    double from = 0;
    double to = 1;
    bool operator==(const CurveStretch&) const = default;
};

// The shortest stretch a box zooms to: a few samples, or the whole of a shorter run.
double minimumStretchSamples(std::uint64_t sampleCount);

CurveStretch wholeRun(std::uint64_t sampleCount);
bool isWholeRun(const CurveStretch& stretch, std::uint64_t sampleCount);
// The stretch kept within the run and at least the minimum long; a stretch that is not
// finite becomes the whole run.
CurveStretch clampStretch(CurveStretch stretch, std::uint64_t sampleCount);

// Box x (twips) of place u and back.
double stretchX(const CurveStretch& stretch, double u);
double stretchU(const CurveStretch& stretch, double xTwips);

// Zoom by factor (below 1 in, above 1 out) keeping the place under xTwips where it is.
CurveStretch zoomStretch(const CurveStretch& stretch, double factor, double xTwips,
                         std::uint64_t sampleCount);
// Moves the stretch by a share of its length (positive: later), stopping at the ends.
CurveStretch panStretch(const CurveStretch& stretch, double share, std::uint64_t sampleCount);
// The stretch between two box places (a dragged band), in either order.
CurveStretch stretchBetweenX(const CurveStretch& stretch, double x1Twips, double x2Twips,
                             std::uint64_t sampleCount);
// The stretch from sample a to sample b (cursors), in either order.
CurveStretch stretchOfSamples(std::uint64_t a, std::uint64_t b, std::uint64_t sampleCount);

// The samples a box draws for the stretch: those inside it and the nearest one beyond
// each end, so the curve runs on to the box's edges.
std::pair<std::uint64_t, std::uint64_t> stretchSamples(const CurveStretch& stretch,
                                                       std::uint64_t sampleCount);
// The samples inside the stretch (its ends included), at least one, within 1..N.
SampleRange samplesInside(const CurveStretch& stretch, std::uint64_t sampleCount);
// The stretch of elapsed time from..to (seconds from the start), kept within the run.
CurveStretch stretchOfElapsed(double fromSeconds, double toSeconds, std::uint64_t sampleCount,
                              float durationSeconds);
// The nearest sample to box place x, 1..N.
std::uint64_t sampleAtStretchX(const CurveStretch& stretch, double xTwips, std::uint64_t sampleCount);

// The time grid of a stretch: the step chosen for its length as for a whole run, and
// the multiples of the step that lie in it (seconds from the start of the run).
struct StretchTimeGrid {
    float step = 1;
    std::vector<double> seconds;
};
StretchTimeGrid stretchTimeGrid(const CurveStretch& stretch, std::uint64_t sampleCount,
                                float durationSeconds);
// The time labels of a stretch, placed as the whole run's are (box x + 400), written in
// the unit that timeUnit names.
CurveScaleLabels stretchScaleLabels(const CurveScale& scale, const CurveStretch& stretch,
                                    std::uint64_t sampleCount, float durationSeconds);
// The time grid (solid at 0, dotted elsewhere) of a stretch into one box.
void drawStretchTimeGrid(DrawingSurface& box, const CurveStretch& stretch, const StretchTimeGrid& grid,
                         std::uint64_t sampleCount, float durationSeconds);

// Elapsed time as h:mm:ss.s.
std::string elapsedText(double seconds);
// The line naming the stretch on view: "显示 0:01:00.0 至 0:02:00.0（1:00.0，全程的 25%）".
std::string stretchText(const CurveStretch& stretch, std::uint64_t sampleCount, float durationSeconds);

} // namespace keln
