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

} // namespace keln
