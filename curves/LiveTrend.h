#pragma once

#include "acquisition/ReceptionSession.h"
#include "base/CurveScale.h"
#include "base/Samples.h"
#include "curves/CurveTable.h"
#include "motor/MotorModel.h"
#include "platform/DrawingSurface.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace keln {

// The values of the ten curves for one sample, as the curves show them: currents and
// voltages at their magnitude, the active power signed, the power factor's magnitude,
// efficiency and load rate in %. NaN where a curve has no point (the motor curves where
// the input power is at most the no-load power, or without valid motor data; any value
// that is not finite).
using LiveValues = std::array<float, kCycledCurveCount>;
LiveValues liveCurveValues(const DerivedSample& sample, const MotorUnderTest& motor);

// The curves of a reception run as it comes in, in min/max summaries that a drawing of
// any stretch reads a few entries per pixel column from. The last kRecentSamples
// samples are kept one by one, with summaries per 8 of them; the whole run is kept per
// leaf of 64 samples (extremes, first and last value, time of the first) and per node
// of 8 leaves, 8 nodes and so on above. Memory: a fixed part for the recent samples,
// then about 3 bytes a sample for the ten curves together.
class LiveTrend : public LiveSampleSink {
public:
    static constexpr std::uint64_t kFanOut = 8;
    static constexpr std::uint64_t kLeafSamples = 64;
    static constexpr std::uint64_t kRecentSamples = std::uint64_t{1} << 17; // 75 minutes at 29 a second

    void clear() override;
    // A run's sample, its curve values worked out with the watched motor.
    void take(float elapsedSeconds, const DerivedSample& sample) override {
        add(elapsedSeconds, liveCurveValues(sample, m_motor ? *m_motor : MotorUnderTest{}));
    }
    // The motor under test whose efficiency and load rate the samples taken show, as it
    // stands when each sample comes.
    void watchMotor(const MotorUnderTest* motor) { m_motor = motor; }
    // The next sample: its elapsed time (never below the one before) and curve values.
    void add(float elapsedSeconds, const LiveValues& values);

    std::uint64_t sampleCount() const { return m_count; }
    float lastElapsed() const { return m_lastElapsed; }

    // What the samples [first, end) of one curve hold: the first and last value (NaN
    // for none), the lowest and highest finite value (low > high when there is none).
    struct Span {
        float first, last, low, high;
        bool any() const { return low <= high; }
    };
    Span span(std::uint64_t first, std::uint64_t end, int curve) const;
    // The first sample whose time is at or after seconds. Among samples older than the
    // recent ones the answer falls on a leaf's first sample, the leaf whose first sample
    // is at or after seconds.
    std::uint64_t sampleAt(double seconds) const;
    // Samples from here on are kept one by one.
    std::uint64_t recentStart() const;

    // The wiring check's findings about the run, shown beside the curves.
    void setWiringFindings(std::string text) { m_findings = std::move(text); }
    const std::string& wiringFindings() const { return m_findings; }

    // Bytes held, for the benchmark.
    std::size_t bytes() const;

private:
    const MotorUnderTest* m_motor = nullptr;
    static constexpr std::size_t kPerNode = static_cast<std::size_t>(kCycledCurveCount) * 2;
    static constexpr std::uint64_t kRecentNodeSamples = 8;
    struct Level {
        std::uint64_t nodeSamples = 0;
        std::uint64_t closed = 0;    // nodes complete
        std::vector<float> extremes; // per node and curve: lowest, highest
        std::array<float, kPerNode> open{};
    };
    static void openNode(std::array<float, kPerNode>& open);
    void closeNode(std::size_t level);
    float value(std::uint64_t k, int curve) const;
    bool nodeHeld(std::size_t level, std::uint64_t node) const;
    const float* node(std::size_t level, std::uint64_t node) const;

    std::uint64_t m_count = 0;
    float m_lastElapsed = 0;
    // The recent samples, in a ring of kRecentSamples: values and times.
    std::vector<float> m_recent;
    std::vector<float> m_recentTimes;
    // Level 0: nodes of 8 recent samples, in a ring; level 1: the leaves of the whole
    // run; above them, 8 nodes of the level below each.
    std::vector<Level> m_levels;
    std::vector<float> m_leafEnds; // per leaf and curve: first, last value
    std::vector<float> m_leafTimes;
    std::array<float, kCycledCurveCount> m_leafFirst{};
    std::string m_findings;
};

// What the live trend shows: one or two curves (second -1 for none) over the last
// windowSeconds of the run, or the whole run with 0.
struct LiveTrendView {
    std::array<int, 2> curves{0, -1};
    double windowSeconds = 60;
};

// What a drawing of the live trend showed, for the window's labels and its tests.
struct LiveTrendPicture {
    double fromSeconds = 0, toSeconds = 0;
    std::uint64_t firstSample = 0, endSample = 0;
    struct Quantity {
        int curve = -1;
        CurveScale scale;
        float low = 0, high = 0; // the extremes over the window
        bool any = false;
    };
    std::array<Quantity, 2> quantities;
    float timeGridStep = 1;
    std::size_t columns = 0; // of device pixels
};

// The box of the live trend: the plot's place in it (twips).
struct LiveTrendLayout {
    double left = 1100, top = 640, right = 1100, bottom = 520; // margins
};

// Draws the live trend into the box: the header with each curve's extremes over the
// window, the time grid in elapsed run time, the value grid and labels of the first
// curve on the left, of the second on the right, the first curve in red and the second
// in blue, reduced per device pixel column.
LiveTrendPicture drawLiveTrend(DrawingSurface& box, const LiveTrend& trend, const LiveTrendView& view,
                               const LiveTrendLayout& layout = {});

// The colours of the first and second curve.
inline constexpr std::array<Color, 2> kLiveTrendColors{kRed, kBlue};

} // namespace keln
