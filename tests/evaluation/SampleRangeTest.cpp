#include "evaluation/SampleRange.h"
#include "motor/RecordingEvaluation.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace keln {
namespace {

TEST(SampleRangeTest, RangesInSecondsOrClockTimeGiveTheirSamplesInclusive) {
    // 7200 samples over two hours: sample k at k seconds.
    struct Case {
        const char* text;
        std::uint64_t first, last; // 0: an error
        const char* errorPart;
    };
    const Case cases[] = {
        {"90-120", 90, 120, ""},
        {"89.5-120.25", 90, 120, ""},
        {"0:01:30-0:02:00", 90, 120, ""},
        {"1:30-2:00", 90, 120, ""},
        {"1:00:00-1:00:00", 3600, 3600, ""},
        {"0-5", 1, 5, ""},                      // the first sample lies at one interval
        {"7000-9000", 7000, 7200, ""},          // partial overlap: up to the end
        {"120-90", 0, 0, "reversed"},           // reversed
        {"8000-9000", 0, 0, "outside"},         // beyond the end
        {"10.2-10.8", 0, 0, "holds no sample"}, // between two samples
        {"90", 0, 0, "FROM-TO"},
        {"1:75-2:00", 0, 0, "FROM-TO"}, // seconds after a colon stay below 60
        {"-5-10", 0, 0, "FROM-TO"},
        {"90,5-100", 0, 0, "FROM-TO"}, // the decimal point is a point
        {"a-b", 0, 0, "FROM-TO"},
    };
    // Typed under a decimal-comma locale, numbers keep their point.
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active());
    for (const Case& c : cases) {
        std::string error;
        std::optional<SampleRange> got;
        if (const auto range = parseElapsedRange(c.text, error))
            got = samplesInRange(*range, 7200, 7200, error);
        if (c.first == 0) {
            EXPECT_FALSE(got) << c.text;
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << ": " << error;
            continue;
        }
        ASSERT_TRUE(got) << c.text << ": " << error;
        EXPECT_EQ(*got, (SampleRange{c.first, c.last})) << c.text;
    }
    std::string error;
    samplesInRange({120, 90}, 7200, 7200, error);
    EXPECT_NE(error.find("120-90"), std::string::npos) << error; // the range is named
}

// A range given by the rows' own times, as the export writes them (the shortest text of
// each 32-bit time), holds both end rows: a time read as a double lies just beside the
// sample's own, on either side.
TEST(SampleRangeTest, TheRowsOwnTimesIncludeBothEndRows) {
    const std::uint64_t n = 3347;
    const float duration = 114.5137f;
    const auto timeText = [&](std::uint64_t k) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, recordedSampleElapsed(k, n, duration)).ptr;
        return std::string(text, end);
    };
    std::vector<std::string> missed; // the ranges that lost an end row
    for (std::uint64_t k = 1; k + 7 <= n; k += 3) {
        const std::string text = timeText(k) + "-" + timeText(k + 7);
        std::string error;
        const auto range = parseElapsedRange(text, error);
        ASSERT_TRUE(range) << error;
        const auto got = samplesInRange(*range, n, duration, error);
        if (!got || *got != SampleRange{k, k + 7}) missed.push_back(text);
    }
    EXPECT_TRUE(missed.empty()) << missed.size() << " ranges, the first " << missed.front();
}

// A damaged header's duration: of none, every sample lies at 0 s; one that is no
// number, infinite or negative finds no sample. Each ends, with a reason.
TEST(SampleRangeTest, DurationsOfDamagedHeadersEndTheSearch) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        ElapsedRange range;
        float duration;
        std::uint64_t first, last; // 0: an error
    } cases[] = {
        {{0, 5}, 0, 1, 1000}, {{1, 5}, 0, 0, 0},         {{0, 5}, nan, 0, 0},      {{0, 5}, inf, 0, 0},
        {{0, 5}, -5, 0, 0},   {{0, 5}, 1e-40f, 1, 1000}, {{0, 1e36}, 3e38f, 1, 3}, {{0, 5}, 3e38f, 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto got = samplesInRange(c.range, 1000, c.duration, error);
        if (c.first == 0) {
            EXPECT_FALSE(got) << c.duration;
            EXPECT_FALSE(error.empty()) << c.duration;
        } else {
            ASSERT_TRUE(got) << c.duration << ": " << error;
            EXPECT_EQ(*got, (SampleRange{c.first, c.last})) << c.duration;
        }
    }
}

} // namespace
} // namespace keln
