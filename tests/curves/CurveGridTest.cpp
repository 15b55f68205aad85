/*
 * Checks how the curve scales and grids are chosen and drawn. It covers the time-grid step with
 * its lines and labels, value scales rounded out from the extremes with their grid lines and
 * labels, and scales for extremes that cannot be stepped normally. Boxes gives each curve its own
 * recording surface and the pointer array the drawing calls take. lines keeps only the drawn line
 * operations. The expected coordinates run lines from y 200 down to 1600, put the bottom value
 * line at y 1600 out to x 8900, and place labels 400 twips (time) or 430 twips (value) past their
 * lines.
 */
#include "curves/CurveGrid.h"
#include "platform/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace keln {
namespace {

// The pointers returned point into surfaces, so a Boxes must outlive any drawing done through
// them.
struct Boxes {
    std::array<RecordingSurface, kCurveCount> surfaces;
    CurveBoxes pointers() {
        CurveBoxes p{};
        for (int c = 0; c < kCurveCount; ++c)
            p[c] = &surfaces[c];
        return p;
    }
};

// Text and other operations are dropped, so counts and indices refer to grid lines alone.
std::vector<RecordingSurface::Op> lines(const RecordingSurface& s) {
    std::vector<RecordingSurface::Op> out;
    for (const auto& op : s.ops())
        if (op.kind == RecordingSurface::Op::Kind::Line) out.push_back(op);
    return out;
}

TEST(CurveGridTest, TimeGridStepLinesAndLabels) {
    struct Case {
        float duration;
        float step;
        int lines;
        const char* unit;
        std::vector<std::string> labels;
    };
    // The line count is duration / step + 1. For example, 149 s with a step of 10 gives lines at 0
    // to 140, which is 15. Minute and hour labels divide the time by 60 or 3600, so 3600 s in
    // steps of 300 reads 0 to 60.
    const Case cases[] = {
        {10, 1, 11, "秒", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        // Fourteen lines: every line keeps its label.
        {13, 1, 14, "秒", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}},
        {600, 60, 11, "分", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {3600, 300, 13, "分", {"0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55", "60"}},
        {86400, 7200, 13, "时", {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "22", "24"}},
        {149,
         10,
         15,
         "秒",
         {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "120", "130", "140"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(timeGridStepFor(c.duration), c.step);
        Boxes boxes;
        drawTimeGrid(boxes.pointers(), c.duration, c.step);
        for (const auto& box : boxes.surfaces) {
            const auto drawn = lines(box);
            ASSERT_EQ(static_cast<int>(drawn.size()), c.lines);
            // In these cases the line at time zero is solid and the rest are dotted.
            EXPECT_EQ(drawn[0].penStyle, PenStyle::Solid);
            EXPECT_EQ(drawn[1].penStyle, PenStyle::Dotted);
            // The first step line sits at 6000 / duration * step twips. For 600 s in steps of 60
            // that is x = 600.
            EXPECT_DOUBLE_EQ(drawn[1].x1, 6000.0 / c.duration * c.step);
            EXPECT_EQ(drawn[1].y1, 200);
            EXPECT_EQ(drawn[1].y2, 1600);
        }
        const CurveScaleLabels labels = ShowCurveScaleLabels(valueScaleFor(0, 100), c.duration, c.step);
        EXPECT_EQ(labels.timeUnit, c.unit);
        std::vector<std::string> texts;
        for (const ScaleLabel& l : labels.times)
            texts.push_back(l.text);
        EXPECT_EQ(texts, c.labels);
        // A time label stands 400 twips to the right of its line, so the second label for 600 s is
        // at 1000.
        EXPECT_DOUBLE_EQ(labels.times[1].place, 6000.0 / c.duration * c.step + 400);
    }
}

TEST(CurveGridTest, WorkedValueScalesAndTheirGrids) {
    struct Case {
        float minimum, maximum;
        float bottom, top, step;
        int lines;
    };
    // Equal or reversed extremes get a one-unit span above the minimum. For example, 5 to 5
    // becomes 5 to about 6 in steps of 0.2, which is six lines. The range 0 to 100 rounds out to 0
    // to 120 in steps of 20, which is seven lines.
    const Case cases[] = {
        {0, 100, 0, 120, 20, 7},
        {0, 1, 0, 1.00001f, 0.2f, 6},
        {218.3f, 231.7f, 215, 235, 5, 5},
        {-3.2f, 4.1f, -4, 6, 2, 6},
        {5, 5, 5, 6.00001f, 0.2f, 6},
        {3, 2, 3, 4.00001f, 0.2f, 6}, // minimum above maximum: one unit from the minimum
        {0, 1e6f, 0, 1.2e6f, 2e5f, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        const CurveScale s = valueScaleFor(c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(s.bottom, c.bottom);
        EXPECT_FLOAT_EQ(s.top, c.top);
        EXPECT_FLOAT_EQ(s.step, c.step);
        RecordingSurface box;
        drawValueGrid(box, s);
        const auto drawn = lines(box);
        ASSERT_EQ(static_cast<int>(drawn.size()), c.lines);
        EXPECT_EQ(drawn.front().y1, 1600);
        EXPECT_EQ(drawn.front().x2, 8900);
        for (const auto& line : drawn) {
            // This turns a line's y back into a value: y 1600 is the bottom and y 200 is the top,
            // 1400 twips apart. For -3.2 to 4.1 the scale is -4 to 6, so the zero line is at 1600
            // - 1400 * 4 / 10 = 1040, and only that line is solid.
            const float v = s.bottom + (1600 - static_cast<float>(line.y1)) / 1400 * (s.top - s.bottom);
            EXPECT_EQ(line.penStyle, std::fabs(v) < 1e-3f ? PenStyle::Solid : PenStyle::Dotted) << v;
        }
    }
}

TEST(CurveGridTest, ValueLabelsTextsAndPlaces) {
    CurveScale pf = valueScaleFor(0, 1);
    CurveScaleLabels labels = ShowCurveScaleLabels(pf, 10, 1);
    std::vector<std::string> texts;
    for (const ScaleLabel& l : labels.values)
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    // A value label stands 430 twips below its line's y. The top label is compared with NEAR
    // because the top is 1.00001, not exactly 1.
    EXPECT_DOUBLE_EQ(labels.values[0].place, 1600 + 430);
    EXPECT_NEAR(labels.values[5].place, 200 + 430, 0.1);

    // A running value that misses 0 by a rounding is shown as 0 and the rest go on from it.
    CurveScale odd{" kW", -0.6f, 0.40001f, 0.2f};
    // This scale starts at -0.6 and steps by 0.2, and the expected fourth label is 0 rather than a
    // tiny nonzero remainder.
    labels = ShowCurveScaleLabels(odd, 10, 1);
    texts.clear();
    for (const ScaleLabel& l : labels.values)
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"-0.6", "-0.4", "-0.2", "0", "0.2", "0.4"}));
    EXPECT_EQ(labels.unit, " kW");
}

TEST(CurveGridTest, ValueLabelsAreRoundedToTheStepsDecimals) {
    // The grid values are sums of the step in 32-bit reals (6 + 0.2 + ... reaches
    // 6.999999); the labels read as the step's decimals, the places stay the sums'.
    struct Case {
        float minimum, maximum;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {6.2f, 6.5f, {"6", "6.2", "6.4", "6.6", "6.8", "7"}},
        {5, 5, {"5", "5.2", "5.4", "5.6", "5.8", "6"}},
        {218.3f, 231.7f, {"215", "220", "225", "230", "235"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        const CurveScale s = valueScaleFor(c.minimum, c.maximum);
        const CurveScaleLabels labels = ShowCurveScaleLabels(s, 10, 1);
        std::vector<std::string> texts;
        for (const ScaleLabel& l : labels.values)
            texts.push_back(l.text);
        EXPECT_EQ(texts, c.texts);
        // The places follow the same float sums the grid uses, starting at the bottom and adding
        // the step, so only the texts are rounded.
        float v = s.bottom;
        for (const ScaleLabel& l : labels.values) {
            EXPECT_DOUBLE_EQ(l.place, valueY(v, s) + 430.0);
            v += s.step;
        }
    }
}

TEST(CurveGridTest, ScalesOfExtremesBeyondSteppingFallBackAndEveryGridEnds) {
    // Extremes only a corrupted file holds: equal and so large that 0.2 is lost in them,
    // a span beyond the largest real, not finite. Each gets a scale the grid steps through.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float minimum, maximum;
    };
    const Case cases[] = {{5e6f, 5e6f},   {-3e38f, 3e38f}, {-1.5e38f, 1.5e38f},
                          {3e38f, 3e38f}, {-inf, inf},     {1e30f, 1e30f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        // Each extreme is checked with both values of the third argument.
        for (float roundUp : {0.999f, 0.99f}) {
            const CurveScale s = valueScaleFor(c.minimum, c.maximum, roundUp);
            // Every fallback scale must be finite, with a positive step and a top above its
            // bottom. Its grid then holds between 2 and kMaxGridLines lines.
            ASSERT_TRUE(std::isfinite(s.bottom) && std::isfinite(s.top) && s.step > 0 && s.top > s.bottom);
            RecordingSurface box;
            drawValueGrid(box, s);
            EXPECT_GE(lines(box).size(), 2u);
            EXPECT_LE(lines(box).size(), static_cast<std::size_t>(kMaxGridLines));
        }
    }
    // A scale handed in as it is, whose step is lost in its values, ends too.
    const CurveScale stuck{"", 5e6f, 5e6f + 1, 0.2f};
    // In a 32-bit real the spacing near 5e6 is 0.5, so 5e6 + 0.2 is 5e6 again and stepping never
    // advances. Only one value comes back.
    EXPECT_EQ(scaleValues(stuck).size(), 1u);
    EXPECT_LE(ShowCurveScaleLabels(stuck, 1e30f, 1).values.size(), static_cast<std::size_t>(kMaxValueLabels));
    // A 1e9-second grid in steps of 1 is cut off at kMaxGridLines times.
    EXPECT_EQ(timeGridTimes(1e9f, 1).size(), static_cast<std::size_t>(kMaxGridLines));
}

TEST(CurveGridTest, ZbxDrawsTimeGridIntoEveryCumulativeBoxAndValueGridIntoTheGivenOne) {
    Boxes cumulative;
    RecordingSurface segment;
    float step = 0;
    // The step is written through the last argument. For 600 s it is 60, which gives 11 time lines
    // in every cumulative box. The scale 215 to 235 in steps of 5 is drawn only into the segment
    // box.
    const CurveScale s = drawCurveScale(cumulative.pointers(), segment, 218.3f, 231.7f, 600, step);
    EXPECT_EQ(step, 60);
    EXPECT_EQ(s.bottom, 215);
    EXPECT_EQ(lines(segment).size(), 5u);
    for (const auto& box : cumulative.surfaces)
        EXPECT_EQ(lines(box).size(), 11u);
}

} // namespace
} // namespace keln
