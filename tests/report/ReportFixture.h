#pragma once

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "app/StateLoad.h"
#include "platform/RecordingSurface.h"
#include "report/ReportJob.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keln::test {

// A recording in a temporary folder, evaluated as the analysis window's load leaves it,
// ready for a report. The header's run lasts 3725 s with the example motor and all
// three clamps; tests change what they need before write().
struct ReportFixture {
    TempDir dir;
    AppState state{DataFolder(dir.path())};
    RecordingHeader header;
    RecordingTrailer trailer;
    ReportRequest request;

    ReportFixture() {
        header = exampleHeader(3725);
        trailer.maxima = {12.5f, 381, 7.2f, 11, 382, 4, 10, 379, 0.92f, 8, 0, 0};
        trailer.minima = {2.5f, 371, -0.5f, 3, 372, 1, 1, 369, 0.41f, 1, 0, 0};
        request.date = {"2004", "5", "9", "8", "3"};
        request.organisation = "测试公司";
        request.deviceNumber = "设002-003";
    }

    // Writes the recording of n samples and evaluates it into the state.
    void write(std::uint64_t n, const std::function<RawFrame(std::uint64_t)>& sampleAt) {
        const auto path = dir / "R.KLN";
        ASSERT_TRUE(writeRecordingFile(path, header, n, sampleAt, trailer));
        state.recordingPath = pathToUtf8(path);
        std::string error;
        ASSERT_TRUE(loadIntoState(state, error)) << error;
    }

    // Prints the chosen documents onto a recording surface; the prepare step must pass.
    RecordingSurface print() {
        RecordingSurface page(12000, 17000);
        ReportJob job(state, request);
        std::string error;
        EXPECT_TRUE(job.prepare(error)) << error;
        EXPECT_TRUE(job.printChosen(page, error)) << error;
        return page;
    }
};

// The texts printed at exactly this place.
inline std::vector<std::string> textsAt(const RecordingSurface& page, double x, double y) {
    std::vector<std::string> texts;
    for (const auto& op : page.ops())
        if (op.kind == RecordingSurface::Op::Kind::Text && op.x1 == x && op.y1 == y) texts.push_back(op.text);
    return texts;
}

// The texts of one line (one y), in order, from the first op with this text onward.
inline std::vector<std::string> lineOf(const RecordingSurface& page, const std::string& text) {
    std::vector<std::string> line;
    double y = -1;
    for (const auto& op : page.ops()) {
        if (op.kind != RecordingSurface::Op::Kind::Text) continue;
        if (y < 0 && op.text == text) y = op.y1;
        if (y >= 0 && op.y1 == y) line.push_back(op.text);
        if (y >= 0 && op.y1 != y && !line.empty() && op.y1 > y) break;
    }
    return line;
}

inline const RecordingSurface::Op* firstText(const RecordingSurface& page, const std::string& text) {
    for (const auto& op : page.ops())
        if (op.kind == RecordingSurface::Op::Kind::Text && op.text == text) return &op;
    return nullptr;
}

} // namespace keln::test
