#include "curves/LiveTrend.h"

#include "base/NumberText.h"
#include "curves/ColumnReducer.h"
#include "curves/CurveGrid.h"
#include "motor/MotorModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keln {

namespace {
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float finiteOrNone(float v) {
    return std::isfinite(v) ? v : kNone;
}

// NaN compares false: a value that is none leaves the extremes as they are. Without
// branches: noisy values would mispredict them.
void widen(float* extremes, float low, float high) {
    extremes[0] = std::min(extremes[0], low);  // low < extremes[0] ? low : extremes[0]
    extremes[1] = std::max(extremes[1], high); // extremes[1] < high ? high : extremes[1]
}
} // namespace

LiveValues liveCurveValues(const DerivedSample& sample, const MotorUnderTest& motor) {
    LiveValues v{};
    for (int c = 0; c < 6; ++c)
        v[c] = std::fabs(sample[curveInfo(c).place]);
    const float p = sample[sample::P];
    v[6] = p;
    v[kPowerFactorCurve] = std::fabs(sample[sample::PF]);
    v[kEfficiencyCurve] = v[kLoadRateCurve] = kNone;
    // As the analysis window draws them: only toward a sample above the no-load power.
    if (motor.runsAt(p)) {
        const MotorOperatingPoint point = motorOperatingPoint(
            p, motor.parameters.ratedPower, motor.parameters.noLoadPower, ratedLossOf(motor.parameters));
        v[kEfficiencyCurve] = point.efficiency;
        v[kLoadRateCurve] = point.loadRate;
    }
    for (float& x : v)
        x = finiteOrNone(x);
    return v;
}

void LiveTrend::clear() {
    m_count = 0;
    m_lastElapsed = 0;
    m_levels = {};
    m_leafEnds = {};
    m_leafTimes = {};
    m_findings.clear();
    // The ring of recent samples keeps its room for the next run.
}

void LiveTrend::openNode(std::array<float, kPerNode>& open) {
    for (std::size_t i = 0; i < kPerNode; i += 2) {
        open[i] = kInf;
        open[i + 1] = -kInf;
    }
}

void LiveTrend::add(float elapsedSeconds, const LiveValues& values) {
    if (m_recent.empty()) {
        m_recent.resize(kRecentSamples * kCycledCurveCount);
        m_recentTimes.resize(kRecentSamples);
    }
    if (m_levels.empty()) {
        m_levels.resize(2);
        m_levels[0].nodeSamples = kRecentNodeSamples;
        m_levels[0].extremes.resize(kRecentSamples / kRecentNodeSamples * kPerNode);
        m_levels[1].nodeSamples = kLeafSamples;
    }
    // The times are searched: they never go back.
    const float t = std::isfinite(elapsedSeconds) ? std::max(elapsedSeconds, m_lastElapsed) : m_lastElapsed;
    m_lastElapsed = t;
    const std::size_t slot = static_cast<std::size_t>(m_count % kRecentSamples);
    float* recent = m_recent.data() + slot * kCycledCurveCount;
    for (int c = 0; c < kCycledCurveCount; ++c)
        recent[c] = finiteOrNone(values[c]);
    m_recentTimes[slot] = t;

    if (m_count % kLeafSamples == 0) {
        m_leafTimes.push_back(t);
        std::copy_n(recent, kCycledCurveCount, m_leafFirst.begin());
    }
    Level& level0 = m_levels[0];
    if (m_count % kRecentNodeSamples == 0) openNode(level0.open);
    for (int c = 0; c < kCycledCurveCount; ++c)
        widen(&level0.open[2 * c], recent[c], recent[c]);
    ++m_count;
    if (m_count % kLeafSamples == 0)
        for (int c = 0; c < kCycledCurveCount; ++c) {
            m_leafEnds.push_back(m_leafFirst[c]);
            m_leafEnds.push_back(recent[c]);
        }
    if (m_count % kRecentNodeSamples == 0) closeNode(0);
}

void LiveTrend::closeNode(std::size_t level) {
    Level& l = m_levels[level];
    if (level == 0) {
        const std::size_t ringNodes = kRecentSamples / kRecentNodeSamples;
        std::copy(l.open.begin(), l.open.end(),
                  l.extremes.begin() + static_cast<std::ptrdiff_t>((l.closed % ringNodes) * kPerNode));
    } else {
        l.extremes.insert(l.extremes.end(), l.open.begin(), l.open.end());
    }
    ++l.closed;
    if (level + 1 == m_levels.size()) {
        m_levels.emplace_back();
        m_levels.back().nodeSamples = m_levels[level].nodeSamples * kFanOut;
    }
    const std::array<float, kPerNode> closed = m_levels[level].open;
    Level& above = m_levels[level + 1];
    if (m_levels[level].closed % kFanOut == 1) openNode(above.open);
    for (std::size_t i = 0; i < kPerNode; i += 2)
        widen(&above.open[i], closed[i], closed[i + 1]);
    if (m_levels[level].closed % kFanOut == 0) closeNode(level + 1);
}

std::uint64_t LiveTrend::recentStart() const {
    if (m_count <= kRecentSamples) return 0;
    const std::uint64_t oldest = m_count - kRecentSamples;
    return (oldest + kLeafSamples - 1) / kLeafSamples * kLeafSamples;
}

bool LiveTrend::nodeHeld(std::size_t level, std::uint64_t node) const {
    const Level& l = m_levels[level];
    if (node >= l.closed) return false;
    return level != 0 || node * kRecentNodeSamples >= recentStart();
}

const float* LiveTrend::node(std::size_t level, std::uint64_t node) const {
    if (level == 0) node %= kRecentSamples / kRecentNodeSamples;
    return m_levels[level].extremes.data() + node * kPerNode;
}

float LiveTrend::value(std::uint64_t k, int curve) const {
    if (k >= m_count) return kNone;
    if (k >= recentStart()) return m_recent[(k % kRecentSamples) * kCycledCurveCount + curve];
    const std::uint64_t leaf = k / kLeafSamples, at = k % kLeafSamples;
    if (at != 0 && at != kLeafSamples - 1) return kNone;
    return m_leafEnds[(leaf * kCycledCurveCount + static_cast<std::uint64_t>(curve)) * 2 + (at == 0 ? 0 : 1)];
}

LiveTrend::Span LiveTrend::span(std::uint64_t first, std::uint64_t end, int curve) const {
    end = std::min(end, m_count);
    Span s{kNone, kNone, kInf, -kInf};
    if (first >= end) return s;
    s.first = value(first, curve);
    s.last = value(end - 1, curve);
    const std::uint64_t recent = recentStart();
    std::uint64_t k = first;
    while (k < end) {
        std::size_t level = m_levels.size();
        while (level-- > 0) {
            const std::uint64_t size = m_levels[level].nodeSamples;
            if (k % size == 0 && k + size <= end && nodeHeld(level, k / size)) break;
        }
        if (level < m_levels.size()) {
            const float* n = node(level, k / m_levels[level].nodeSamples);
            widen(&s.low, n[2 * curve], n[2 * curve + 1]);
            k += m_levels[level].nodeSamples;
        } else if (k >= recent) {
            const float v = value(k, curve);
            widen(&s.low, v, v);
            ++k;
        } else {
            // Older samples are summed up per leaf only: on to the next leaf.
            k = (k / kLeafSamples + 1) * kLeafSamples;
        }
    }
    return s;
}

std::uint64_t LiveTrend::sampleAt(double seconds) const {
    const std::uint64_t recent = recentStart();
    auto timeOf = [this](std::uint64_t k) { return static_cast<double>(m_recentTimes[k % kRecentSamples]); };
    if (recent == 0 || (recent < m_count && seconds > timeOf(recent))) {
        std::uint64_t lo = recent, hi = m_count;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (timeOf(mid) < seconds)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    const auto leaves = m_leafTimes.begin() + static_cast<std::ptrdiff_t>(recent / kLeafSamples);
    const auto leaf =
        std::lower_bound(m_leafTimes.begin(), leaves, seconds, [](float t, double s) { return t < s; });
    return static_cast<std::uint64_t>(leaf - m_leafTimes.begin()) * kLeafSamples;
}

std::size_t LiveTrend::bytes() const {
    std::size_t total =
        (m_recent.capacity() + m_recentTimes.capacity() + m_leafEnds.capacity() + m_leafTimes.capacity()) *
        sizeof(float);
    for (const Level& l : m_levels)
        total += l.extremes.capacity() * sizeof(float);
    return total;
}

namespace {

CurveScale liveScale(int curve, const LiveTrend::Span& extremes) {
    CurveScale scale;
    if (curve == kPowerFactorCurve) {
        scale = {"", 0, 1, 0.2f};
    } else if (curve == kEfficiencyCurve || curve == kLoadRateCurve) {
        scale = {"", 0, 120, 20};
    } else {
        scale = extremes.any() ? valueScaleFor(extremes.low, extremes.high) : valueScaleFor(0, 0);
    }
    scale.unit = curveInfo(curve).unit;
    return scale;
}

// The curve's name without its last word: "一路电流" of "一路电流曲线".
std::string curveName(int curve) {
    std::string name = curveInfo(curve).toolTip;
    const std::string word = "曲线";
    if (name.size() > word.size() && name.compare(name.size() - word.size(), word.size(), word) == 0)
        name.resize(name.size() - word.size());
    return name;
}

struct Plot {
    double left, top, right, bottom;
    double xOf(double seconds, double from, double to) const {
        return left + (right - left) * (seconds - from) / (to - from);
    }
    double yOf(double v, const CurveScale& s) const {
        return bottom - (bottom - top) * (v - s.bottom) / (static_cast<double>(s.top) - s.bottom);
    }
};

void printAt(DrawingSurface& box, double x, double y, const std::string& text, Color color) {
    box.setForeColor(color);
    box.setPosition(x, y);
    box.print({text});
}

void drawQuantityCurve(DrawingSurface& box, const Plot& plot, const std::vector<LiveTrend::Span>& spans,
                       const std::vector<std::uint64_t>& edges, const CurveScale& scale, Color color) {
    ColumnReducer reducer(&box, color, ClipRect{plot.left, plot.top, plot.right, plot.bottom});
    reducer.reset();
    const double columnWidth = (plot.right - plot.left) / static_cast<double>(spans.size());
    bool lastFinite = false;
    for (std::size_t c = 0; c < spans.size(); ++c) {
        const LiveTrend::Span& s = spans[c];
        if (!s.any()) {
            // A column of samples without a point breaks the curve; an empty one does not.
            if (edges[c + 1] > edges[c]) lastFinite = false;
            continue;
        }
        const double x = plot.left + (static_cast<double>(c) + 0.5) * columnWidth;
        if (std::isfinite(s.first))
            reducer.add(x, plot.yOf(s.first, scale), lastFinite);
        else
            reducer.add(x, plot.yOf(s.low, scale), false);
        reducer.add(x, plot.yOf(s.low, scale), true);
        reducer.add(x, plot.yOf(s.high, scale), true);
        if (std::isfinite(s.last)) reducer.add(x, plot.yOf(s.last, scale), true);
        lastFinite = std::isfinite(s.last);
    }
    reducer.flush();
}

// The samples of each device pixel column: column c holds samples edges[c] up to edges[c + 1].
std::vector<std::uint64_t> columnEdges(const LiveTrend& trend, std::size_t columns, double from, double to) {
    std::vector<std::uint64_t> edges(columns + 1);
    edges[0] = trend.sampleAt(from);
    for (std::size_t c = 1; c < columns; ++c)
        edges[c] = std::max(edges[c - 1], trend.sampleAt(from + (to - from) * static_cast<double>(c) /
                                                                    static_cast<double>(columns)));
    edges[columns] = std::max(edges[columns - 1], trend.sampleCount());
    return edges;
}

// The spans of a shown curve's columns, its extremes over them and its scale; none for a
// curve that is not shown.
std::vector<LiveTrend::Span> takeQuantity(LiveTrendPicture::Quantity& quantity, const LiveTrend& trend,
                                          const std::vector<std::uint64_t>& edges, int curve) {
    quantity.curve = curve;
    if (quantity.curve < 0 || quantity.curve >= kCycledCurveCount) {
        quantity.curve = -1;
        return {};
    }
    const std::size_t columns = edges.size() - 1;
    LiveTrend::Span extremes{kNone, kNone, kInf, -kInf};
    std::vector<LiveTrend::Span> spans(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        spans[c] = trend.span(edges[c], edges[c + 1], quantity.curve);
        widen(&extremes.low, spans[c].low, spans[c].high);
    }
    quantity.any = extremes.any();
    quantity.low = quantity.any ? extremes.low : 0;
    quantity.high = quantity.any ? extremes.high : 0;
    quantity.scale = liveScale(quantity.curve, extremes);
    return spans;
}

// The time grid in the run's elapsed time, moving with it, with its labels and unit word.
void drawLiveTimeGrid(DrawingSurface& box, const Plot& plot, double from, double to, float step) {
    const double labelY = plot.bottom + 60;
    box.setForeColor(kBlack);
    for (double t = std::ceil(from / step) * step, lines = 0; t <= to && lines < kMaxGridLines;
         t += step, ++lines) {
        const double x = plot.xOf(t, from, to);
        box.setPenStyle(t == 0 ? PenStyle::Solid : PenStyle::Dotted);
        box.line(x, plot.top, x, plot.bottom, kBlack);
        const std::string label = timeLabelText(static_cast<float>(t), step);
        printAt(box, x - box.textWidth(label) / 2, labelY, label, kBlack);
    }
    box.setPenStyle(PenStyle::Solid);
    const std::string unitWord = std::string("时间(") + timeUnitWord(step) + ")";
    printAt(box, plot.right - box.textWidth(unitWord), labelY + box.lineHeight(), unitWord, kBlack);
}

// A shown curve's value labels on its side (q 0 left, 1 right) in its colour, the value
// grid when it draws it, its unit and its header with its extremes over what is shown.
void drawQuantityScale(DrawingSurface& box, const Plot& plot, const LiveTrendPicture::Quantity& quantity,
                       int q, bool drawsGrid) {
    const Color color = kLiveTrendColors[q];
    for (float v : scaleValues(quantity.scale, true)) {
        const double y = plot.yOf(v, quantity.scale);
        if (drawsGrid) {
            box.setPenStyle(v == 0 ? PenStyle::Solid : PenStyle::Dotted);
            box.line(plot.left, y, plot.right, y, kLightGrey);
            box.setPenStyle(PenStyle::Solid);
        }
        const std::string label = formatShortest(scaleLabelValue(v, quantity.scale.step));
        const double x = q == 0 ? plot.left - 60 - box.textWidth(label) : plot.right + 60;
        printAt(box, x, y - box.lineHeight() / 2, label, color);
    }
    const std::string unit = quantity.scale.unit.empty() ? std::string() : quantity.scale.unit.substr(1);
    if (!unit.empty()) {
        const double x = q == 0 ? plot.left - 60 - box.textWidth(unit) : plot.right + 60;
        printAt(box, x, plot.top - box.lineHeight() - 30, unit, color);
    }
    std::string header = curveName(quantity.curve);
    if (quantity.any)
        header += "  最大值 " + formatShortest(quantity.high) + quantity.scale.unit + "  最小值 " +
                  formatShortest(quantity.low) + quantity.scale.unit;
    else
        header += "  无数据";
    printAt(box, plot.left, 20 + q * box.lineHeight(), header, color);
}

} // namespace

LiveTrendPicture drawLiveTrend(DrawingSurface& box, const LiveTrend& trend, const LiveTrendView& view,
                               const LiveTrendLayout& layout) {
    LiveTrendPicture picture;
    box.clear();
    box.setClip(std::nullopt);
    const double pixel = box.pixelWidth() > 0 && std::isfinite(box.pixelWidth()) ? box.pixelWidth() : 15;
    // The plot's sides on device pixel edges: each column of samples is one pixel column.
    const double left = std::ceil(layout.left / pixel) * pixel;
    const auto columns = static_cast<std::size_t>(
        std::clamp(std::floor((box.width() - layout.right - left) / pixel), 1.0, 65536.0));
    Plot plot{left, layout.top, left + static_cast<double>(columns) * pixel,
              std::max(layout.top + pixel, box.height() - layout.bottom)};

    // The last windowSeconds, the curve coming in at the right once the run is longer.
    const double last = trend.lastElapsed();
    const bool whole = !(view.windowSeconds > 0) || !std::isfinite(view.windowSeconds);
    double from = 0, to = std::max(last, 1.0);
    if (!whole) {
        to = std::max(last, view.windowSeconds);
        from = to - view.windowSeconds;
    }
    picture.columns = columns;
    picture.fromSeconds = from;
    picture.toSeconds = to;

    const std::vector<std::uint64_t> edges = columnEdges(trend, columns, from, to);
    picture.firstSample = edges[0];
    picture.endSample = edges[columns];
    std::array<std::vector<LiveTrend::Span>, 2> spans;
    for (int q = 0; q < 2; ++q)
        spans[q] = takeQuantity(picture.quantities[q], trend, edges, view.curves[q]);

    picture.timeGridStep = timeGridStepFor(static_cast<float>(to - from));
    drawLiveTimeGrid(box, plot, from, to, picture.timeGridStep);
    // The value grid is the first shown curve's.
    for (int q = 0; q < 2; ++q)
        if (picture.quantities[q].curve >= 0)
            drawQuantityScale(box, plot, picture.quantities[q], q, q == 0 || picture.quantities[0].curve < 0);
    box.rectangle(plot.left, plot.top, plot.right, plot.bottom, kBlack);

    for (int q = 0; q < 2; ++q)
        if (picture.quantities[q].curve >= 0)
            drawQuantityCurve(box, plot, spans[q], edges, picture.quantities[q].scale, kLiveTrendColors[q]);
    box.setForeColor(kBlack);
    return picture;
}

} // namespace keln
