#pragma once

#include "curves/ColumnReducer.h"
#include "curves/CurvePlot.h"
#include "curves/CurveStretch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace keln {

struct AppState;
class RecordingReader;

// Minimum and maximum box y of every curve per leaf of 64 samples, and per node of 8
// leaves, 8 nodes and so on above, built while a recording loads. A drawing of any
// stretch then reads a few entries per pixel column; only the leaves where a column
// starts or ends are read from the file. With each leaf goes the operating point the
// evaluation held before its first sample, so a leaf evaluates alone as it did in the
// load, and whether the efficiency and load-rate curves connect through it (they break
// where the input power is at most the no-load power).
class CurveSummaries {
public:
    static constexpr std::uint64_t kLeafSamples = 64;
    static constexpr std::uint64_t kFanOut = 8;

    // A new load of sampleCount samples; the leaves' room is taken in advance.
    void start(std::uint64_t sampleCount);
    // The next sample in order: its curves' y, whether its motor curves connect to the
    // sample before, and the operating point before it was evaluated.
    void add(const CurveYs& ys, bool motorConnects, const MotorOperatingPoint& before);
    // Builds the coarser levels once every sample is in; last: the operating point the
    // evaluation held after the last sample.
    void finish(const MotorOperatingPoint& last);
    bool complete() const { return m_complete; }
    void clear();

    std::uint64_t sampleCount() const { return m_added; }
    std::size_t levelCount() const { return m_levels.size(); }
    std::uint64_t nodeSamples(std::size_t level) const;
    float minimum(std::size_t level, std::uint64_t node, int curve) const {
        return m_levels[level].extremes[(node * kCurveCount + static_cast<std::uint64_t>(curve)) * 2];
    }
    float maximum(std::size_t level, std::uint64_t node, int curve) const {
        return m_levels[level].extremes[(node * kCurveCount + static_cast<std::uint64_t>(curve)) * 2 + 1];
    }
    // Every sample of the node connects its motor curves to the one before / none does.
    bool motorAllConnect(std::size_t level, std::uint64_t node) const {
        return m_levels[level].flags[node] & kAll;
    }
    bool motorNoneConnect(std::size_t level, std::uint64_t node) const {
        return !(m_levels[level].flags[node] & kAny);
    }
    // Within a leaf where the motor curves both connect and break, a run of samples that
    // connect to one another: what a column draws of it. Runs of one sample that draw
    // nothing and lead nowhere are left out.
    struct MotorRun {
        std::uint8_t first = 0, last = 0; // places in the leaf
        bool connects = false;            // its first sample connects to the one before
        // Of the efficiency and the load rate: y of the first and last sample, lowest, highest.
        std::array<float, 2> firstY{}, lastY{}, low{}, high{};
    };
    static constexpr std::size_t kMaxMotorRuns = 6;
    // The runs of such a leaf, or none where it breaks too often (then it is read).
    std::pair<const MotorRun*, std::size_t> motorRuns(std::uint64_t leaf) const;
    const MotorOperatingPoint& leafStart(std::uint64_t leaf) const { return m_leafStarts[leaf]; }
    // The operating point after sample k, as the load held it once k was evaluated, for
    // the last sample of a leaf (the next one's start) or of the recording.
    const MotorOperatingPoint& pointAfterLeaf(std::uint64_t leaf) const {
        return leaf + 1 < m_leafStarts.size() ? m_leafStarts[leaf + 1] : m_lastPoint;
    }
    // Bytes held, for the benchmark.
    std::size_t bytes() const;

private:
    static constexpr std::uint8_t kAny = 1, kAll = 2;
    struct Level {
        std::vector<float> extremes; // per node and curve: minimum, maximum
        std::vector<std::uint8_t> flags;
    };
    void closeLeaf();
    void addToRuns(const CurveYs& ys, bool motorConnects);
    std::vector<Level> m_levels;
    // The leaf being filled.
    CurveYs m_openLow{}, m_openHigh{};
    std::uint8_t m_openFlags = 0;
    std::vector<MotorRun> m_openRuns; // beyond kMaxMotorRuns: too many to keep
    // The runs of the leaves that both connect and break, in leaf order.
    std::vector<std::uint64_t> m_runLeaves;
    std::vector<std::uint32_t> m_runLeafEnds; // end of each leaf's runs in m_runs
    std::vector<MotorRun> m_runs;
    bool m_leafOpen = false;
    std::vector<MotorOperatingPoint> m_leafStarts;
    MotorOperatingPoint m_lastPoint;
    std::uint64_t m_added = 0;
    bool m_complete = false;
};

// The samples of one leaf as the load evaluated them: one curve's y.
struct LeafSamples {
    std::vector<float> ys;
    std::vector<std::uint8_t> motorConnects;
};

// Reads leaves from the recording and evaluates their samples from the operating point
// the summaries kept, as the load did, for one curve. Consecutive leaves are read in one
// block.
class RecordingLeaves {
public:
    RecordingLeaves(const AppState& state, const CurveSummaries& summaries, int curve);
    ~RecordingLeaves();
    // False with a Chinese reason naming the file when it cannot be read.
    bool open(std::string& error);
    const LeafSamples* leaf(std::uint64_t index);
    const std::string& error() const { return m_error; }
    // Leaves read at once when they are asked for in turn: many for a stretch of few
    // samples a column, one where columns lie far apart.
    void setReadAhead(std::uint64_t leaves) { m_readAhead = std::max<std::uint64_t>(leaves, 1); }
    // Samples read from the file so far, for the benchmark.
    std::uint64_t samplesRead() const { return m_samplesRead; }

private:
    bool read(std::uint64_t first, std::uint64_t count);

    const AppState& m_state;
    const CurveSummaries& m_summaries;
    int m_curve;
    std::unique_ptr<RecordingReader> m_reader;
    std::unique_ptr<AppState> m_scratch;
    std::uint64_t m_cachedFirst = 0, m_cachedCount = 0;
    std::vector<LeafSamples> m_cache;
    std::vector<RawFrame> m_block;
    std::uint64_t m_lastAsked = UINT64_MAX;
    std::uint64_t m_readAhead = 1;
    std::uint64_t m_samplesRead = 0;
    std::string m_error;
};

// A linear change of box y, for a vertical scale fitted to the stretch: y' = a y + b.
struct YMapping {
    double a = 1, b = 0;
    double operator()(double y) const { return a * y + b; }
};

// Draws one curve over a stretch into its box (red, within the plot's clip) as a
// ColumnReducer fed every sample of the stretch draws it, from the summaries and the
// leaves (of that curve) at column edges. False with the reason when a leaf cannot be read.
bool drawCurveStretch(DrawingSurface& box, int curve, const CurveStretch& stretch,
                      const CurveSummaries& summaries, RecordingLeaves& leaves, std::string& error,
                      YMapping mapping = {});

// The lowest and highest value of a curve over the stretch's samples, from the
// summaries (whole nodes around the stretch's ends: a little wider at most), for a
// vertical scale fitted to it.
std::pair<float, float> curveValueRange(const CurveSummaries& summaries, int curve,
                                        const CurveStretch& stretch,
                                        const std::array<CurveScale, kCurveCount>& scales);
// The scale a curve's y is drawn on (the power factor on 0..1, efficiency and load rate
// on 0..120), and the mapping of its y onto another scale.
CurveScale drawnScale(int curve, const std::array<CurveScale, kCurveCount>& scales);
YMapping mappingOnto(const CurveScale& drawn, const CurveScale& onto);
// The value scale of a curve over a stretch: the run's, or fitted to the stretch's
// values by the same rules.
CurveScale stretchScale(int curve, const CurveStretch& stretch, bool fitted, const AppState& state,
                        const CurveSummaries& summaries);

// A cumulative box over a stretch: cleared, the stretch's time grid, the value grid of
// its scale, the curve on it and the header with the run's extremes. False with the
// reason when the recording cannot be read (the grids and header are drawn anyway).
// The same in slices, so that a stretch that needs many leaves never holds up a window:
// begin() clears the box and draws grids and header, each step() then draws columns for
// about its budget and puts them on the box.
class StretchDrawing {
public:
    StretchDrawing(DrawingSurface& box, int curve, const CurveStretch& stretch, bool fitted,
                   const AppState& state, const CurveSummaries& summaries);
    ~StretchDrawing();
    StretchDrawing(const StretchDrawing&) = delete;
    StretchDrawing& operator=(const StretchDrawing&) = delete;
    // False with the reason in error() when the recording cannot be read.
    bool begin();
    // True while columns remain; false when done or failed (the reason in error()).
    bool step(std::chrono::nanoseconds budget);
    bool done() const { return m_done; }
    int curve() const { return m_curve; }
    const std::string& error() const { return m_error; }
    std::uint64_t samplesRead() const { return m_samplesRead; }

private:
    struct Walk;
    DrawingSurface& m_box;
    int m_curve;
    CurveStretch m_stretch;
    bool m_fitted;
    const AppState& m_state;
    const CurveSummaries& m_summaries;
    std::unique_ptr<Walk> m_walk;
    bool m_done = false;
    std::uint64_t m_samplesRead = 0;
    std::string m_error;
};

// samplesRead, when given, counts the samples read from the file.
bool drawCumulativeStretch(DrawingSurface& box, int curve, const CurveStretch& stretch, bool fitted,
                           const AppState& state, const CurveSummaries& summaries, std::string& error,
                           std::uint64_t* samplesRead = nullptr);

} // namespace keln
