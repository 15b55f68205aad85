#include "platform/RecordingSurface.h"

#include <gtest/gtest.h>

#include <limits>

namespace keln {
namespace {

using Kind = RecordingSurface::Op::Kind;

// At the default 9-point font a column is 90 twips and a line 216 twips.
TEST(DrawingSurface, PrintMovesThePrintPosition) {
    RecordingSurface s;
    s.setPosition(100, 50);
    s.print({"ab", 5}, false);
    EXPECT_EQ(s.currentX(), 100 + 2 * 90 + 3 * 90); // "ab" then " 5 "
    EXPECT_EQ(s.currentY(), 50);
    s.print({"x"});
    EXPECT_EQ(s.currentX(), 0);
    EXPECT_EQ(s.currentY(), 50 + 216);
    ASSERT_EQ(s.texts(), (std::vector<std::string>{"ab", " 5 ", "x"}));
    EXPECT_EQ(s.ops()[1].x1, 280);
}

TEST(DrawingSurface, ColumnItems) {
    RecordingSurface s;
    s.print({"abc", PrintItem::column(10), "d"}, false);
    EXPECT_EQ(s.ops().back().x1, 9 * 90);
    EXPECT_EQ(s.ops().back().y1, 0);
    // Already past column 2: the item goes to column 2 of the next line.
    s.print({PrintItem::column(2), "e"}, false);
    EXPECT_EQ(s.ops().back().x1, 90);
    EXPECT_EQ(s.ops().back().y1, 216);
}

TEST(DrawingSurface, LinesRectanglesAndSuppressedDrawing) {
    RecordingSurface s;
    s.setForeColor(kRed);
    s.setPenStyle(PenStyle::Dotted);
    s.setPenWidth(2);
    s.line(10, 20, 30, 40);
    EXPECT_EQ(s.currentX(), 30);
    EXPECT_EQ(s.currentY(), 40);
    s.rectangle(0, 0, 500, 600, kGreen);
    EXPECT_EQ(s.currentX(), 500);
    EXPECT_EQ(s.currentY(), 600);
    ASSERT_EQ(s.ops().size(), 2u);
    EXPECT_EQ(s.ops()[0].color, kRed);
    EXPECT_EQ(s.ops()[0].penStyle, PenStyle::Dotted);
    EXPECT_EQ(s.ops()[0].penWidth, 2);
    EXPECT_EQ(s.ops()[1].kind, Kind::Rectangle);
    EXPECT_EQ(s.ops()[1].color, kGreen);

    s.setDrawingVisible(false);
    s.line(0, 0, 70, 80);
    s.print({"hidden"});
    EXPECT_EQ(s.ops().size(), 2u);
    EXPECT_EQ(s.currentY(), 80 + 216);

    s.clear();
    EXPECT_EQ(s.currentX(), 0);
    EXPECT_EQ(s.currentY(), 0);
    EXPECT_EQ(s.ops().back().kind, Kind::Clear);
}

TEST(DrawingSurface, LinesAreClippedToTheClipRectangle) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        bool drawn;
        double cx1, cy1, cx2, cy2;
    };
    // The clip rectangle is 0..1000 x 200..1600.
    const Case cases[] = {
        {"inside", 10, 300, 900, 1500, true, 10, 300, 900, 1500},
        {"up through the top", 100, 1000, 100, -5000, true, 100, 1000, 100, 200},
        {"across both sides", -1000, 400, 2000, 400, true, 0, 400, 1000, 400},
        {"slanting out at the bottom", 0, 1400, 400, 1800, true, 0, 1400, 200, 1600},
        {"above", 0, 100, 1000, 150, false, 0, 0, 0, 0},
        {"far beyond", 0, -3e38, 10, -3e38, false, 0, 0, 0, 0},
        {"not finite", 0, 300, 10, inf, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSurface s;
        s.setClip(ClipRect{0, 200, 1000, 1600});
        s.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(s.currentX(), c.x2); // the print position goes to the end as given
        EXPECT_EQ(s.currentY(), c.y2);
        ASSERT_EQ(s.ops().size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const auto& op = s.ops()[0];
        EXPECT_DOUBLE_EQ(op.x1, c.cx1);
        EXPECT_DOUBLE_EQ(op.y1, c.cy1);
        EXPECT_DOUBLE_EQ(op.x2, c.cx2);
        EXPECT_DOUBLE_EQ(op.y2, c.cy2);
    }
}

TEST(DrawingSurface, WrappedTextBreaksAfterItsBreaksOrItsCharactersAndLosesNothing) {
    // At 9 points a character is 90 twips wide, a CJK character 180.
    struct Case {
        const char* what;
        std::string text;
        double room;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", "/a/b.KLN", 900, {"/a/b.KLN"}},
        {"after the last separator that fits", "/data/run/R.KLN", 900, {"/data/run/", "R.KLN"}},
        {"a name longer than the room", "/abcdefghijkl/x", 450, {"/", "abcde", "fghij", "kl/x"}},
        {"Chinese characters whole", "数据/电动机记录.KLN", 720, {"数据/", "电动机记", "录.KLN"}},
        {"Windows separators", "C:\\keln\\R.KLN", 720, {"C:\\keln\\", "R.KLN"}},
        {"empty", "", 100, {""}},
        {"no room", "ab", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSurface s;
        EXPECT_EQ(s.wrapLines(c.text, c.room, kPathBreaks), c.lines);
    }
}

TEST(DrawingSurface, FontSizeChangesMetrics) {
    RecordingSurface s;
    s.setFontSize(12);
    s.print({"ab"}, false);
    EXPECT_EQ(s.currentX(), 240);
    EXPECT_EQ(s.ops().back().fontSize, 12);
}

// A value box of the main window is 975 × 255 twips: ten characters of the 9-point
// recorder font fit, longer texts get a smaller font, and the font is given back.
TEST(DrawingSurface, PrintFittedShowsTheWholeTextInsideTheBox) {
    const struct {
        std::string text;
        double left;
        double size; // the font size the text gets
    } cases[] = {
        {" 13096.172", 0, 9},
        {" 13096.172  ", 0, 9}, // trailing blanks show nothing and may run past the edge
        {"- 58742.430", 0, 975.0 / 11 / 10},
        {"- 340282346638528859811704183484516925440.000", 0, 975.0 / 45 / 10},
        {" 12.5", 600, 375.0 / 5 / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingSurface s(975, 255);
        s.setPosition(c.left, 0);
        const double size = s.printFitted(c.text);
        const auto& op = s.ops().back();
        ASSERT_EQ(op.kind, Kind::Text);
        EXPECT_EQ(op.text, c.text);
        EXPECT_EQ(op.fontSize, size);
        EXPECT_LE(size, c.size);
        EXPECT_GT(size, c.size * 0.9);
        const std::string ink = c.text.substr(0, c.text.find_last_not_of(' ') + 1);
        EXPECT_LE(op.x1 + ink.size() * 10 * size, 975);
        EXPECT_LE(24 * size, 255);
        EXPECT_EQ(s.fontSize(), 9);
        EXPECT_EQ(s.currentX(), 0);
        EXPECT_EQ(s.currentY(), 24 * size); // the line was the fitted font's
    }

    // A box lower than a line shrinks the font to the box's height.
    RecordingSurface low(5000, 120);
    EXPECT_LE(low.printFitted(" 1.000") * 24, 120);
}

} // namespace
} // namespace keln
