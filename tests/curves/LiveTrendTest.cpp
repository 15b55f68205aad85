/*
 * Tests a live trend store against brute-force scans of a synthetic run. The store keeps recent
 * samples one by one and older ones grouped in leaves. spikyRun builds times and per-curve values
 * with spikes, gaps and infinities, and feed adds them to a LiveTrend in order. bruteSpan
 * recomputes each queried range straight from the run, and expectSameSpan compares the store's
 * answers with those ranges. Further tests check how derived samples become curve values. Others
 * render windows into a RecordingSurface and read back line positions (via yRangeOf) and texts to
 * check scales, labels and empty cases.
 */
#include "app/AppState.h"
#include "curves/CurveGrid.h"
#include "curves/LiveTrend.h"
#include "platform/RecordingSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace keln {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A spiky run: a slow swing with single-sample spikes, gaps of no value and a few
// values no instrument should send.
struct SampleRun {
    // times[k] and values[k] describe the same sample k, and times never decrease.
    std::vector<float> times;
    std::vector<LiveValues> values;
};

// The random generator has a fixed seed, so every run is the same. Time steps 1/29 s, except at k
// mod 997 == 0 (k = 0 included), where it steps 2.5 s, so the first time is 2.5. Each curve is 50
// ± 40·sin plus noise within ±1. Curve 0 gets 900 at k mod 613 == 5 and curve 6 gets -700 at k mod
// 419 == 3. Efficiency is NaN for 20 of every 200 samples, and curve 1 is infinite at sample
// 12345.
SampleRun spikyRun(std::uint64_t n) {
    SampleRun run;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    float t = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        t += k % 997 == 0 ? 2.5f : 1.0f / 29; // now and then a frame is late
        LiveValues v{};
        for (int c = 0; c < kCycledCurveCount; ++c)
            v[c] = 50 + 40 * std::sin(static_cast<float>(k) / 300.0f + static_cast<float>(c)) + noise(random);
        if (k % 613 == 5) v[0] = 900;                                  // spike up
        if (k % 419 == 3) v[6] = -700;                                 // spike down
        if (k % 200 < 20) v[kEfficiencyCurve] = kNaN;                  // motor below no load
        if (k == 12345) v[1] = std::numeric_limits<float>::infinity(); // a value beyond arithmetic
        run.times.push_back(t);
        run.values.push_back(v);
    }
    return run;
}

LiveTrend feed(const SampleRun& run) {
    LiveTrend trend;
    for (std::size_t k = 0; k < run.times.size(); ++k)
        trend.add(run.times[k], run.values[k]);
    return trend;
}

// Reference for [a, b). first and last are the end samples' own values, NaN when those are not
// finite; they are not replaced by a nearby finite value. low and high cover finite values only,
// so an empty or all-non-finite range keeps +inf and -inf.
LiveTrend::Span bruteSpan(const SampleRun& run, std::uint64_t a, std::uint64_t b, int c) {
    LiveTrend::Span s{kNaN, kNaN, std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()};
    if (a >= b) return s;
    auto value = [&](std::uint64_t k) { return std::isfinite(run.values[k][c]) ? run.values[k][c] : kNaN; };
    s.first = value(a);
    s.last = value(b - 1);
    for (std::uint64_t k = a; k < b; ++k)
        if (std::isfinite(run.values[k][c])) {
            s.low = std::min(s.low, run.values[k][c]);
            s.high = std::max(s.high, run.values[k][c]);
        }
    return s;
}

// low and high are compared only when the range holds a finite value. first and last are compared
// by NaN-ness, then exactly. Exact equality holds because min and max return one of the stored
// floats without arithmetic.
void expectSameSpan(const LiveTrend::Span& got, const LiveTrend::Span& want, const std::string& what) {
    EXPECT_EQ(got.any(), want.any()) << what;
    if (want.any()) {
        EXPECT_EQ(got.low, want.low) << what;
        EXPECT_EQ(got.high, want.high) << what;
    }
    EXPECT_EQ(std::isnan(got.first), std::isnan(want.first)) << what;
    EXPECT_EQ(std::isnan(got.last), std::isnan(want.last)) << what;
    if (!std::isnan(want.first)) {
        EXPECT_EQ(got.first, want.first) << what;
    }
    if (!std::isnan(want.last)) {
        EXPECT_EQ(got.last, want.last) << what;
    }
}

// The run is longer than the recent samples, so both the recent part (any range) and
// the older part (ranges on leaf edges) are asked.
TEST(LiveTrendTest, SpansEqualEverySampleTaken) {
    // The run exceeds kRecentSamples by 40000, so part of it has moved into leaves.
    const std::uint64_t n = LiveTrend::kRecentSamples + 40000;
    const SampleRun run = spikyRun(n);
    const LiveTrend trend = feed(run);
    ASSERT_EQ(trend.sampleCount(), n);
    const std::uint64_t recent = trend.recentStart();
    ASSERT_GT(recent, 0u);
    ASSERT_EQ(recent % LiveTrend::kLeafSamples, 0u);
    // recentStart sits on a leaf boundary, and the bound means at least kRecentSamples -
    // kLeafSamples samples are still kept one by one.
    ASSERT_LE(recent, n - LiveTrend::kRecentSamples + LiveTrend::kLeafSamples);

    std::mt19937_64 random(3);
    struct Case {
        const char* what;
        std::uint64_t a, b;
    };
    std::vector<Case> cases = {{"empty", 500, 500},
                               {"one sample", n - 1, n},
                               {"a spike alone", n - 40000 + 613 * 2, n - 40000 + 613 * 2 + 1},
                               {"the recent part", recent, n},
                               {"the whole run", 0, n},
                               {"old leaves", 64 * 3, 64 * 1000},
                               {"across the recent edge", recent - 64 * 5, recent + 77},
                               {"the last open node", n - 5, n}};
    for (int i = 0; i < 300; ++i) {
        // a lies anywhere in [recent, n) and b in [a, n], so empty ranges also occur.
        const std::uint64_t a = recent + random() % (n - recent), b = a + random() % (n - a + 1);
        cases.push_back({"recent, at random", a, b});
    }
    for (int i = 0; i < 100; ++i) {
        // Older ranges are asked only with both ends on leaf boundaries below recent.
        const std::uint64_t leaves = recent / LiveTrend::kLeafSamples;
        const std::uint64_t a = random() % leaves, b = a + random() % (leaves - a + 1);
        cases.push_back({"old, at random", a * LiveTrend::kLeafSamples, b * LiveTrend::kLeafSamples});
    }
    // Curve 0 carries the upward spikes, 1 the infinity, 6 the downward spikes and the efficiency
    // curve the NaN gaps.
    for (const Case& c : cases)
        for (int curve : {0, 1, 6, kEfficiencyCurve})
            expectSameSpan(trend.span(c.a, c.b, curve), bruteSpan(run, c.a, c.b, curve),
                           std::string(c.what) + " " + std::to_string(c.a) + ".." + std::to_string(c.b) +
                               " curve " + std::to_string(curve));
}

TEST(LiveTrendTest, SampleAtFindsTheFirstSampleAtOrAfterATime) {
    const std::uint64_t n = LiveTrend::kRecentSamples + 10000;
    const SampleRun run = spikyRun(n);
    const LiveTrend trend = feed(run);
    const std::uint64_t recent = trend.recentStart();
    // Index of the first sample whose time is at or after s, or n when there is none.
    auto brute = [&](double s) {
        return static_cast<std::uint64_t>(
            std::lower_bound(run.times.begin(), run.times.end(), s, [](float t, double v) { return t < v; }) -
            run.times.begin());
    };
    // -5 and 0 come before the first time of 2.5, so they give 0. The last time plus one and 1e30
    // give n. The others probe the recent edge.
    for (double s : {-5.0, 0.0, double(run.times[recent]), double(run.times[recent + 1]) - 0.001,
                     double(run.times[n - 1]), double(run.times[n - 1]) + 1, 1e30}) {
        const std::uint64_t want = brute(s);
        // Exact answers are checked only in the recent part or at 0. Older answers are rounded to
        // leaves and are checked below.
        if (want >= recent || want == 0) {
            EXPECT_EQ(trend.sampleAt(s), want) << s;
        }
    }
    // Before the recent samples: the leaf whose first sample is at or after the time.
    for (std::uint64_t k : {std::uint64_t{1}, std::uint64_t{64}, std::uint64_t{65}, std::uint64_t{5000}}) {
        const std::uint64_t got = trend.sampleAt(run.times[k]);
        EXPECT_EQ(got % LiveTrend::kLeafSamples, 0u);
        EXPECT_GE(got, k);
        EXPECT_LT(got, k + LiveTrend::kLeafSamples);
    }
    // An empty trend answers 0 for any time.
    EXPECT_EQ(LiveTrend().sampleAt(10), 0u);
}

TEST(LiveTrendTest, LiveValuesBreakTheMotorCurvesBelowNoLoadAndDropWhatIsNotFinite) {
    AppState state{DataFolder("unused")};
    state.motor.parameters.ratedPower = 7.5f;
    state.motor.parameters.noLoadPower = 0.4f;
    state.motor.parameters.ratedEfficiency = 88;
    DerivedSample s{};
    // Negative current and power factor come out as their magnitudes, and an infinite U2 becomes
    // NaN.
    s[sample::I1] = -12;
    s[sample::P] = 5;
    s[sample::PF] = -0.8f;
    s[sample::U2] = std::numeric_limits<float>::infinity();
    LiveValues v = liveCurveValues(s, state.motor);
    EXPECT_EQ(v[0], 12);
    EXPECT_EQ(v[6], 5);
    EXPECT_EQ(v[kPowerFactorCurve], 0.8f);
    EXPECT_TRUE(std::isnan(v[4]));                // U2 beyond arithmetic
    EXPECT_TRUE(std::isnan(v[kEfficiencyCurve])); // no valid motor data
    // With valid motor data and P = 5 kW, between the no-load 0.4 and the rated 7.5, both motor
    // curves get values.
    state.motor.valid = true;
    v = liveCurveValues(s, state.motor);
    EXPECT_GT(v[kEfficiencyCurve], 50);
    EXPECT_GT(v[kLoadRateCurve], 40);
    // At or below the no-load power, both motor curves are NaN, so those curves break there.
    s[sample::P] = 0.3f; // at most the no-load power
    v = liveCurveValues(s, state.motor);
    EXPECT_TRUE(std::isnan(v[kEfficiencyCurve]));
    EXPECT_TRUE(std::isnan(v[kLoadRateCurve]));
}

using Op = RecordingSurface::Op;

// The y range the lines of one colour cover.
std::pair<double, double> yRangeOf(const RecordingSurface& box, Color color) {
    // lo starts at the largest double and hi at the lowest; both stay there when no line has the
    // colour, and the empty-case checks below test for that.
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const Op& op : box.ops())
        if (op.kind == Op::Kind::Line && op.color == color) {
            lo = std::min({lo, op.y1, op.y2});
            hi = std::max({hi, op.y1, op.y2});
        }
    return {lo, hi};
}

TEST(LiveTrendTest, DrawsTheShownWindowOnAScaleEachAndScrolls) {
    // 40000 samples at 1/29 s, plus 41 late frames of 2.5 s.
    const SampleRun run = spikyRun(40000); // about 23 minutes
    const LiveTrend trend = feed(run);
    const double last = run.times.back();
    const LiveTrendLayout layout;
    struct Case {
        double window, from;
    };
    // Windows of 60 and 300 s end at the last sample. 3600 s exceeds the run, so it starts at 0
    // and ends at 3600. A window of 0 shows the whole run, from 0 to the last time.
    for (const Case c : {Case{60, last - 60}, Case{300, last - 300}, Case{3600, 0}, Case{0, 0}}) {
        RecordingSurface box(10000, 5000);
        box.setPixelWidth(7.5); // 2× scaling: columns of device pixels
        LiveTrendView view;
        view.curves = {0, 6};
        view.windowSeconds = c.window;
        const LiveTrendPicture picture = drawLiveTrend(box, trend, view, layout);
        const std::string what = "window " + std::to_string(c.window);
        EXPECT_DOUBLE_EQ(picture.fromSeconds, c.from) << what;
        EXPECT_DOUBLE_EQ(picture.toSeconds, c.window > last ? c.window : last) << what;
        // Exactly the samples of the window, and their extremes.
        const auto first =
            static_cast<std::uint64_t>(std::lower_bound(run.times.begin(), run.times.end(), c.from,
                                                        [](float t, double v) { return t < v; }) -
                                       run.times.begin());
        // firstSample is the first sample at or after fromSeconds. Every window ends at the last
        // sample, so endSample is the sample count.
        EXPECT_EQ(picture.firstSample, first) << what;
        EXPECT_EQ(picture.endSample, run.times.size()) << what;
        for (int q = 0; q < 2; ++q) {
            const LiveTrend::Span want = bruteSpan(run, first, run.times.size(), view.curves[q]);
            const LiveTrendPicture::Quantity& quantity = picture.quantities[q];
            EXPECT_EQ(quantity.low, want.low) << what;
            EXPECT_EQ(quantity.high, want.high) << what;
            EXPECT_LE(quantity.scale.bottom, want.low);
            EXPECT_GE(quantity.scale.top, want.high);
            // The curve spans its extremes on its own scale: top and bottom of the plot
            // stand for the scale's ends.
            const double top = layout.top, bottom = box.height() - layout.bottom;
            // The scale's bottom maps to the plot's bottom and its top to the plot's top, so the
            // highest value has the smallest y.
            auto yOf = [&](float v) {
                return bottom - (bottom - top) * (v - quantity.scale.bottom) /
                                    (quantity.scale.top - quantity.scale.bottom);
            };
            const auto [lo, hi] = yRangeOf(box, kLiveTrendColors[q]);
            EXPECT_NEAR(lo, yOf(want.high), 1e-3) << what;
            EXPECT_NEAR(hi, yOf(want.low), 1e-3) << what;
        }
        // The spikes of the window set the current's scale and the power's, each its own.
        EXPECT_EQ(picture.quantities[0].high, 900);
        EXPECT_EQ(picture.quantities[1].low, -700);
        EXPECT_NE(picture.quantities[0].scale, picture.quantities[1].scale);
    }
}

TEST(LiveTrendTest, LabelsNameTheWindowAndEachScaleOnItsSide) {
    LiveTrend trend;
    LiveValues v{};
    // k runs from 0 to 2610, at k/29 s, so the run covers 0 to 90 s. Current cycles from 10 to 38
    // and power stays at -3.5.
    for (int k = 0; k <= 29 * 90; ++k) {
        v.fill(10 + static_cast<float>(k % 29));
        v[6] = -3.5f;
        trend.add(static_cast<float>(k) / 29, v);
    }
    RecordingSurface box(10000, 5000);
    LiveTrendView view;
    view.curves = {0, 6};
    view.windowSeconds = 60;
    const LiveTrendPicture picture = drawLiveTrend(box, trend, view);
    const std::vector<std::string> texts = box.texts();
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("一路电流  最大值 38 A  最小值 10 A"));
    EXPECT_TRUE(has("有功功率  最大值 -3.5 kW  最小值 -3.5 kW"));
    // The time grid moves with the run: 30 .. 90 s in 5 s steps, under the plot.
    EXPECT_EQ(picture.timeGridStep, 5);
    std::vector<std::string> below;
    // Keeps the texts whose y lies below the bottom of the plot.
    for (const Op& op : box.ops())
        if (op.kind == Op::Kind::Text && op.y1 > box.height() - LiveTrendLayout().bottom)
            below.push_back(op.text);
    EXPECT_EQ(below, (std::vector<std::string>{"30", "35", "40", "45", "50", "55", "60", "65", "70", "75",
                                               "80", "85", "90", "时间(秒)"}));
    // The second curve's labels stand right of the plot, in its colour.
    bool right = false;
    // Every "kW" text overwrites the flag, so the last one decides.
    for (const Op& op : box.ops())
        if (op.kind == Op::Kind::Text && op.text == "kW")
            right = op.x1 > box.width() - 1100 && op.color == kBlue;
    EXPECT_TRUE(right);

    // Values at the ends of the reals: a scale is still found, the curve stays in the plot.
    LiveTrend huge;
    // The three samples share one time. 3e38 - (-3e38) = 6e38 exceeds the largest float (about
    // 3.4e38), so the range would overflow if taken by plain float subtraction.
    for (float x : {3e38f, -3e38f, 1.0f}) {
        v.fill(x);
        huge.add(1, v);
    }
    RecordingSurface hugeBox(10000, 5000);
    const LiveTrendPicture hugePicture = drawLiveTrend(hugeBox, huge, view);
    EXPECT_EQ(hugePicture.quantities[1].high, 3e38f);
    // The first curve's red lines must stay between the plot's top and bottom.
    const auto [top, bottom] = yRangeOf(hugeBox, kRed);
    EXPECT_GE(top, LiveTrendLayout().top);
    EXPECT_LE(bottom, hugeBox.height() - LiveTrendLayout().bottom);

    // Nothing received yet, or only values beyond arithmetic: a frame without a curve.
    for (bool oneBadSample : {false, true}) {
        LiveTrend empty;
        if (oneBadSample) {
            v.fill(kNaN);
            empty.add(1, v);
        }
        RecordingSurface blank(10000, 5000);
        const LiveTrendPicture none = drawLiveTrend(blank, empty, view);
        EXPECT_FALSE(none.quantities[0].any);
        // first still equal to the largest double means no red line was drawn.
        EXPECT_EQ(yRangeOf(blank, kRed).first, std::numeric_limits<double>::max());
        EXPECT_TRUE(std::find(blank.texts().begin(), blank.texts().end(), "一路电流  无数据") !=
                    blank.texts().end());
    }
}

} // namespace
} // namespace keln
