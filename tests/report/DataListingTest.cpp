#include "report/DataListing.h"

#include "base/NumberText.h"
#include "report/ReportFixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace keln {
namespace {

using Kind = RecordingSurface::Op::Kind;

// One page of a listing as printed: the sample numbers of its rows, its page-number
// line, whether it shows the heading and whether it closes the listing.
struct ListedPage {
    std::vector<int> rows;
    std::string pageNumber;
    bool heading = false;
    bool end = false;
};

// The number of a text " 123 ": digits between one leading and one trailing blank.
std::optional<int> sampleNumberOf(std::string_view text) {
    if (text.size() < 3 || text.front() != ' ' || text.back() != ' ') return std::nullopt;
    const std::string_view digits = text.substr(1, text.size() - 2);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
        digits.front() == '+')
        return std::nullopt;
    return value;
}

std::vector<ListedPage> pagesOf(const RecordingSurface& s) {
    std::vector<ListedPage> pages(1);
    for (std::size_t i = 0; i < s.ops().size(); ++i) {
        const auto& op = s.ops()[i];
        if (op.kind == Kind::NewPage) pages.emplace_back();
        if (op.kind != Kind::Text) continue;
        ListedPage& page = pages.back();
        // Rows: the sample number at column 4 of font size 10.
        if (op.x1 == 300 && op.fontSize == 10)
            if (const auto k = sampleNumberOf(op.text)) page.rows.push_back(*k);
        // The page number after 54 blanks and its sign place: column 56.
        if (op.x1 == 5500) page.pageNumber = op.text;
        if (op.text == "序号" && op.x1 == 400) page.heading = true;
        if (op.text == "END" && op.x1 == 5400) page.end = true;
    }
    return pages;
}

std::vector<int> numbers(int first, int last) {
    std::vector<int> v;
    for (int k = first; k <= last; ++k)
        v.push_back(k);
    return v;
}

RawFrame running(std::uint64_t k) { return test::balancedSample(8 + static_cast<float>(k % 3), 5); }

TEST(DataListingTest, PageBreaks) {
    struct Case {
        const char* first;
        const char* last;
        std::vector<std::vector<int>> pages;
    } cases[] = {
        {"1", "60", {numbers(1, 60), {}}},
        {"1", "61", {numbers(1, 60), {61}}},
        {"100", "200", {numbers(100, 159), numbers(160, 200)}},
        {"1", "200", {numbers(1, 60), numbers(61, 125), numbers(126, 190), numbers(191, 200)}},
        {"7", "3", {{}}},
    };
    test::ReportFixture f;
    f.write(250, running);
    for (const Case& c : cases) {
        f.request.listing = true;
        f.request.firstText = c.first;
        f.request.lastText = c.last;
        const auto pages = pagesOf(f.print());
        ASSERT_EQ(pages.size(), c.pages.size()) << c.first << "-" << c.last;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].rows, c.pages[p]) << c.first << "-" << c.last << " page " << p + 1;
            EXPECT_EQ(pages[p].pageNumber, std::to_string(p + 1)) << c.first << "-" << c.last;
            EXPECT_TRUE(pages[p].heading);
            EXPECT_EQ(pages[p].end, p + 1 == pages.size());
        }
    }
}

TEST(DataListingTest, IdentificationBlockAndHeadingLines) {
    test::ReportFixture f;
    f.write(3, running);
    f.request.listing = true;
    f.request.lastText = "3";
    const RecordingSurface page = f.print();
    // Four empty lines at size 10, then the block at size 12 (a column is 120 twips).
    const auto* organisation = test::firstText(page, "使 用 单 位 ：");
    ASSERT_NE(organisation, nullptr);
    EXPECT_EQ(organisation->x1, 4 * 120);
    EXPECT_EQ(organisation->y1, 4 * 240);
    EXPECT_EQ(test::firstText(page, "测试公司")->x1, 19 * 120);
    EXPECT_EQ(test::lineOf(page, "测 试 日 期 ："),
              (std::vector<std::string>{"测 试 日 期 ：", "2004", "年", "5", "月", "9", "日", "8", "时", "3", "分"}));
    EXPECT_EQ(test::firstText(page, "8")->x1, 37 * 120);
    EXPECT_EQ(test::lineOf(page, "数据文件名称："), (std::vector<std::string>{"数据文件名称：", f.state.recordingPath}));
    EXPECT_EQ(std::string(kListingUnits).size(), 98u);
    // The heading's words stand on the column grid where the literal line puts them.
    const auto heading = test::lineOf(page, "序号");
    EXPECT_EQ(heading, (std::vector<std::string>{"序号", "电", "流", "电", "压", "视在功率", "功率因数", "无功功率",
                                                 "有功功率", "输出功率", "效", "率", "负载率"}));
    const auto* number = test::firstText(page, "序号");
    EXPECT_EQ(number->y1, 4 * 240 + 4 * 288 + 240);
    EXPECT_EQ(number->x1, 4 * 100);
    // Over the rows' column 32; the literal puts "负载率" at column 93.
    EXPECT_EQ(test::firstText(page, "视在功率")->x1, 31 * 100);
    EXPECT_EQ(test::firstText(page, "负载率")->x1, 92 * 100);
    const auto* kVar = test::firstText(page, "kVar");
    EXPECT_EQ(kVar->y1, number->y1 + 240);
    EXPECT_EQ(kVar->x1, (14 + 1 + 10 + 1 + 7 + 3 + 17) * 100);
}

TEST(DataListingTest, RowColumnsAndPowerFactorCharacter) {
    test::ReportFixture f;
    // Sample 1: one channel of 10 A at 220 V with 1.87 kW, lagging (negative current):
    // power factor -0.85. Sample 2: the same leading.
    f.write(2, [](std::uint64_t k) {
        const float i = k == 1 ? -10.0f : 10.0f;
        return RawFrame{i, 220, 1.87f, 0, 0, 0, 0, 0, 0};
    });
    f.request.listing = true;
    f.request.lastText = "2";
    const RecordingSurface page = f.print();
    const auto row = test::lineOf(page, " 1 ");
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[1], formatMeasured(10.0f / 3));         // mean current over three phases
    EXPECT_EQ(row[2], formatMeasured(220.0f / 3));        // mean voltage
    EXPECT_EQ(row[3], formatMeasured(2.2f));              // S
    EXPECT_EQ(row[4], " 0.850L");
    EXPECT_EQ(row[6], formatMeasured(1.87f));             // P
    EXPECT_EQ(test::lineOf(page, " 2 ")[4], " 0.850C");
    const double columns[10] = {4, 12, 22, 32, 42, 52, 62, 72, 82, 92};
    double y = -1;
    int i = 0;
    for (const auto& op : page.ops())
        if (op.kind == Kind::Text && op.text == " 1 " && op.x1 == 300) y = op.y1;
    for (const auto& op : page.ops()) {
        if (op.kind == Kind::Text && op.y1 == y && i < 10) {
            EXPECT_EQ(op.x1, (columns[i] - 1) * 100) << i;
            ++i;
        }
    }
    EXPECT_EQ(i, 10);
}

TEST(DataListingTest, MotorColumnsShowWhatTheAnalysisWindowShows) {
    test::ReportFixture f;
    // Running, below the no-load power, running, generating, exactly the no-load power
    // (on one channel, so that the total is exactly the 32-bit no-load power).
    const float powers[] = {5, 0.3f, 6, -1, 0.45f};
    f.write(5, [&powers](std::uint64_t k) { return RawFrame{20, 380, powers[k - 1], 0, 0, 0, 0, 0, 0}; });
    f.request.listing = true;
    f.request.lastText = "5";
    const RecordingSurface page = f.print();
    auto motor = [&page](int k) {
        const auto row = test::lineOf(page, " " + std::to_string(k) + " ");
        return std::vector<std::string>(row.begin() + 7, row.end());
    };
    const std::vector<std::string> zeros(3, formatMeasured(0));
    EXPECT_NE(motor(1), zeros);
    EXPECT_EQ(motor(1).size(), 3u);
    EXPECT_EQ(motor(2), zeros); // never the values of the row before
    EXPECT_NE(motor(3), motor(1));
    EXPECT_TRUE(motor(4).empty());
    EXPECT_EQ(motor(5), zeros);

    // Without complete motor data every row shows zeros.
    test::ReportFixture incomplete;
    incomplete.header.motor.ratedCurrent = 0;
    incomplete.write(2, running);
    incomplete.request.listing = true;
    incomplete.request.lastText = "2";
    const RecordingSurface other = incomplete.print();
    const auto row = test::lineOf(other, " 2 ");
    EXPECT_EQ(std::vector<std::string>(row.begin() + 7, row.end()), zeros);
}

TEST(DataListingTest, RangeTexts) {
    struct Case {
        const char* first;
        const char* last;
        std::int64_t wantFirst, wantLast;
        const char* box; // named in the message when a text is no number
    } cases[] = {
        {"1", "500", 1, 500, nullptr},     {"2.5", "10.5", 2, 10, nullptr}, {"3.5", " 7.49 ", 4, 7, nullptr},
        {"0", "99999", 1, 500, nullptr},   {"-3", "4", 1, 4, nullptr},      {"600", "700", 501, 500, nullptr},
        {"abc", "10", 0, 0, "起始序号"},   {"1", "", 0, 0, "终止序号"},     {"1", "1e999", 0, 0, "终止序号"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto range = listingRangeOf(c.first, c.last, 500, error);
        if (c.box) {
            EXPECT_FALSE(range) << c.first << " " << c.last;
            EXPECT_NE(error.find(c.box), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(range) << c.first << " " << c.last << ": " << error;
        EXPECT_EQ(range->first, c.wantFirst) << c.first;
        EXPECT_EQ(range->last, c.wantLast) << c.last;
    }
}

TEST(DataListingTest, BothDocumentsOnOneOutputNumberTheListingFromOne) {
    test::ReportFixture f;
    f.write(70, running);
    f.request.curvePage = true;
    f.request.listing = true;
    f.request.lastText = "70";
    const auto pages = pagesOf(f.print());
    ASSERT_EQ(pages.size(), 3u); // the curve page, then two listing pages
    EXPECT_TRUE(pages[0].rows.empty());
    EXPECT_EQ(pages[1].pageNumber, "1");
    EXPECT_EQ(pages[2].pageNumber, "2");
    EXPECT_EQ(pages[2].rows, numbers(61, 70));
}

} // namespace
} // namespace keln
