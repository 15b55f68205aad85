/*
 * Builds a pyramid of per-curve minimum and maximum y values as samples arrive. start reserves
 * room; add folds each sample into an open 64-sample leaf and closes the previous leaf when a new
 * one begins; finish closes the last leaf and merges eight nodes into one, level after level,
 * until one root remains. With each leaf go its connect flags and, for leaves where the motor
 * curves both connect and break, up to kMaxMotorRuns runs of the efficiency and load-rate curves,
 * stored flat in m_runs with per-leaf end offsets. Calls must go start, then add for every sample
 * in order, then finish.
 */
#include "curves/CurveSummaries.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace keln {

namespace {
// A node's floats: a minimum and a maximum for each curve, side by side.
constexpr std::size_t kPerNode = static_cast<std::size_t>(kCurveCount) * 2;
} // namespace

void CurveSummaries::clear() {
    m_levels = {};
    m_leafStarts = {};
    m_runLeaves = {};
    m_runLeafEnds = {};
    m_runs = {};
    m_added = 0;
    m_leafOpen = false;
    m_complete = false;
}

void CurveSummaries::start(std::uint64_t sampleCount) {
    clear();
    // Leaves round up: 130 samples need 3 leaves, the last holding 2 samples.
    const std::uint64_t leaves = (sampleCount + kLeafSamples - 1) / kLeafSamples;
    m_levels.emplace_back();
    m_levels[0].extremes.reserve(leaves * kPerNode);
    m_levels[0].flags.reserve(leaves);
    m_leafStarts.reserve(leaves);
}

void CurveSummaries::add(const CurveYs& ys, bool motorConnects, const MotorOperatingPoint& before) {
    // A sample at a leaf boundary (0, 64, 128, …) closes the leaf before it and seeds the new leaf
    // with its own values, so minimum and maximum start from a real sample rather than a sentinel.
    if (m_added % kLeafSamples == 0) {
        closeLeaf();
        m_openLow = m_openHigh = ys;
        // kAll holds only while every sample so far connects; kAny is set once any does. The
        // leaf's first sample counts too, though it connects to the last sample of the previous
        // leaf.
        m_openFlags = motorConnects ? kAny | kAll : 0;
        m_leafStarts.push_back(before);
        m_leafOpen = true;
        m_openRuns.clear();
    } else {
        for (int c = 0; c < kCurveCount; ++c) {
            m_openLow[c] = std::min(m_openLow[c], ys[c]);
            m_openHigh[c] = std::max(m_openHigh[c], ys[c]);
        }
        m_openFlags = motorConnects ? (m_openFlags | kAny) : (m_openFlags & ~kAll);
    }
    addToRuns(ys, motorConnects);
    ++m_added;
}

void CurveSummaries::addToRuns(const CurveYs& ys, bool motorConnects) {
    // Once the open leaf holds more than kMaxMotorRuns runs, tracking stops, and closeLeaf keeps
    // no runs for that leaf.
    if (m_openRuns.size() > kMaxMotorRuns) return;
    // The place fits in a byte because it is below kLeafSamples.
    const auto place = static_cast<std::uint8_t>(m_added % kLeafSamples);
    const float y[2] = {ys[kEfficiencyCurve], ys[kLoadRateCurve]};
    // A connecting sample extends the current run; place 0 always starts a run, so back() exists
    // here.
    if (place != 0 && motorConnects) {
        MotorRun& run = m_openRuns.back();
        run.last = place;
        for (int c = 0; c < 2; ++c) {
            run.lastY[c] = y[c];
            run.low[c] = std::min(run.low[c], y[c]);
            run.high[c] = std::max(run.high[c], y[c]);
        }
        return;
    }
    // A lone sample that connects to nothing draws nothing: the next run replaces it.
    if (!m_openRuns.empty() && !m_openRuns.back().connects &&
        m_openRuns.back().first == m_openRuns.back().last)
        m_openRuns.pop_back();
    MotorRun run;
    run.first = run.last = place;
    run.connects = motorConnects;
    for (int c = 0; c < 2; ++c)
        run.firstY[c] = run.lastY[c] = run.low[c] = run.high[c] = y[c];
    m_openRuns.push_back(run);
}

std::pair<const CurveSummaries::MotorRun*, std::size_t> CurveSummaries::motorRuns(std::uint64_t leaf) const {
    // m_runLeaves is sorted because leaves close in order, so a binary search finds a leaf; a leaf
    // with no runs gives a null pointer and a count of zero.
    const auto at = std::lower_bound(m_runLeaves.begin(), m_runLeaves.end(), leaf);
    if (at == m_runLeaves.end() || *at != leaf) return {nullptr, 0};
    const auto i = static_cast<std::size_t>(at - m_runLeaves.begin());
    // Each leaf's runs start where the previous recorded leaf's runs end: with ends {3, 5}, the
    // second leaf's runs are m_runs[3] and m_runs[4].
    const std::uint32_t begin = i == 0 ? 0 : m_runLeafEnds[i - 1];
    return {m_runs.data() + begin, m_runLeafEnds[i] - begin};
}

void CurveSummaries::closeLeaf() {
    if (!m_leafOpen) return;
    if (m_levels.empty()) m_levels.emplace_back();
    Level& leaves = m_levels[0];
    for (int c = 0; c < kCurveCount; ++c) {
        leaves.extremes.push_back(m_openLow[c]);
        leaves.extremes.push_back(m_openHigh[c]);
    }
    leaves.flags.push_back(m_openFlags);
    // Only mixed leaves keep runs; a leaf where all or none connect is fully described by
    // motorAllConnect or motorNoneConnect.
    const bool mixed = (m_openFlags & kAny) && !(m_openFlags & kAll);
    if (mixed && m_openRuns.size() <= kMaxMotorRuns) {
        m_runLeaves.push_back(leaves.flags.size() - 1);
        m_runs.insert(m_runs.end(), m_openRuns.begin(), m_openRuns.end());
        m_runLeafEnds.push_back(static_cast<std::uint32_t>(m_runs.size()));
    }
    m_leafOpen = false;
}

void CurveSummaries::finish(const MotorOperatingPoint& last) {
    closeLeaf();
    m_lastPoint = last;
    if (m_levels.empty()) m_levels.emplace_back();
    // Each pass builds one coarser level. It stops at a level of one node, or at once when level 0
    // is empty (no samples), which leaves a single empty level.
    while (m_levels.back().flags.size() > 1) {
        const Level& below = m_levels.back();
        // For example, 20 leaves give 3 nodes above them, then 1.
        const std::size_t nodes = (below.flags.size() + kFanOut - 1) / kFanOut;
        Level above;
        above.extremes.resize(nodes * kPerNode);
        above.flags.resize(nodes);
        for (std::size_t n = 0; n < nodes; ++n) {
            const std::size_t first = n * kFanOut, end = std::min(below.flags.size(), first + kFanOut);
            float* node = above.extremes.data() + n * kPerNode;
            std::copy_n(below.extremes.data() + first * kPerNode, kPerNode, node);
            // A parent starts as a copy of its first child. Merging keeps kAny if any child has
            // it, and kAll only if every child has it.
            std::uint8_t flags = below.flags[first];
            for (std::size_t child = first + 1; child < end; ++child) {
                const float* from = below.extremes.data() + child * kPerNode;
                for (std::size_t i = 0; i < kPerNode; i += 2) {
                    node[i] = std::min(node[i], from[i]);
                    node[i + 1] = std::max(node[i + 1], from[i + 1]);
                }
                flags = static_cast<std::uint8_t>((flags | (below.flags[child] & kAny)) &
                                                  (below.flags[child] | ~kAll));
            }
            above.flags[n] = flags;
        }
        m_levels.push_back(std::move(above));
    }
    m_complete = true;
}

std::uint64_t CurveSummaries::nodeSamples(std::size_t level) const {
    // Samples under one node: 64 at level 0, 512 at level 1, 4096 at level 2.
    std::uint64_t samples = kLeafSamples;
    for (std::size_t l = 0; l < level; ++l)
        samples *= kFanOut;
    return samples;
}

std::size_t CurveSummaries::bytes() const {
    std::size_t total = m_leafStarts.capacity() * sizeof(MotorOperatingPoint) +
                        m_runLeaves.capacity() * sizeof(std::uint64_t) +
                        m_runLeafEnds.capacity() * sizeof(std::uint32_t) +
                        m_runs.capacity() * sizeof(MotorRun);
    for (const Level& level : m_levels)
        total += level.extremes.capacity() * sizeof(float) + level.flags.capacity();
    return total;
}

} // namespace keln
