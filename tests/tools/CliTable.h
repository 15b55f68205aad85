#pragma once

#include "support/RecordingFixture.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>

namespace keln::test {

using Row = std::map<std::string, std::string>;

// A CSV with a header line and rows whose fields hold no comma.
inline std::vector<Row> csvRows(const std::string& text) {
    const std::vector<std::string> lines = test::splitOn(text, '\n');
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> columns = test::splitOn(lines[0], ',');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = test::splitOn(lines[i], ',');
        EXPECT_EQ(fields.size(), columns.size()) << lines[i];
        Row row;
        for (std::size_t c = 0; c < columns.size() && c < fields.size(); ++c)
            row[columns[c]] = fields[c];
        rows.push_back(row);
    }
    return rows;
}

inline double number(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return v;
}

// The test motor at half load (4.875 kW in, 4 kW out) for 90 samples, then 10 idle at 0.25 kW.
inline std::vector<RawFrame> halfLoadSamples() {
    std::vector<RawFrame> samples(90, RawFrame{20, 400, 4.875f, 0, 0, 0, 0, 0, 0});
    samples.insert(samples.end(), 10, RawFrame{5, 400, 0.25f, 0, 0, 0, 0, 0, 0});
    return samples;
}

inline std::vector<RawFrame> constantPower(float kw) {
    return std::vector<RawFrame>(50, RawFrame{20, 400, kw, 0, 0, 0, 0, 0, 0});
}

} // namespace keln::test
