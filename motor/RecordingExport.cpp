#include "motor/RecordingExport.h"

#include "app/AppState.h"
#include "motor/MotorLibraryCsv.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace keln {

namespace {

const char* motorStateName(MotorRunState state) {
    switch (state) {
    case MotorRunState::NoMotorData:
        return "no_motor_data";
    case MotorRunState::Running:
        return "running";
    case MotorRunState::BelowNoLoad:
        return "below_no_load";
    case MotorRunState::Generating:
        return "generating";
    case MotorRunState::NotDerived:
        return "not_derived";
    }
    return "";
}

} // namespace

RecordingExportResult exportRecordingCsv(RecordingReader& reader,
                                         const std::function<bool(std::string_view)>& write,
                                         bool salvageDamaged) {
    RecordingExportResult result;
    if (reader.completeness() == RecordingCompleteness::Damaged && !salvageDamaged) {
        result.error = "the recording is damaged: " + std::to_string(reader.fileBytes()) +
                       " bytes is neither a complete recording nor one without its trailer";
        return result;
    }
    if (!write(std::string(kRecordingCsvHeader) + "\n")) {
        result.error = "cannot write the output";
        return result;
    }

    const RecordingHeader& header = reader.header();
    AppState state;
    beginRecordingEvaluation(state, header.motor);
    const std::uint64_t n = reader.sampleCount();
    constexpr std::size_t kBlock = 4096;
    std::vector<RawFrame> block;
    std::string text;
    for (std::uint64_t first = 0; first < n; first += kBlock) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, n - first));
        if (!reader.readSamples(first, count, block)) {
            result.error = reader.error();
            return result;
        }
        text.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t k = first + i + 1;
            const float elapsed = recordedSampleElapsed(k, n, header.duration);
            DerivedSample sample{};
            std::copy(block[i].begin(), block[i].end(), sample.begin());
            RawFrame raw = block[i];
            const RecordedSampleEvaluation e = EvaluateRecordedSample(state, header.startTime + elapsed,
                                                                      header.startTime, elapsed, sample, raw);
            const DerivedSample& s = e.sample;
            const bool derived = e.errorNumber == 0;
            // A value beyond arithmetic (only in a corrupt file) has no text: its field stays
            // empty, and the row is marked not_derived.
            auto number = [](float v) { return std::isfinite(v) ? roundTripText(v) : std::string(); };
            auto derivedNumber = [&](float v) { return derived ? number(v) : std::string(); };

            text += std::to_string(k) + "," + number(elapsed);
            for (int place : {0, 1, 3, 4, 6, 7})
                text += "," + number(s[place]);
            for (int place : {2, 5, 9, 8})
                text += "," + derivedNumber(s[place]);
            text += "," + number(s[10]) + "," + number(s[11]) + "," + motorStateName(e.motorState);
            switch (e.motorState) {
            case MotorRunState::Running:
                text += "," + number(e.operatingPoint.outputPower) + "," +
                        number(e.operatingPoint.efficiency) + "," + number(e.operatingPoint.loadRate);
                break;
            case MotorRunState::NoMotorData:
            case MotorRunState::BelowNoLoad:
                text += ",0,0,0";
                break;
            case MotorRunState::Generating:
            case MotorRunState::NotDerived:
                text += ",,,";
                break;
            }
            text += "\n";
            result.notDerived += !derived;
        }
        if (!write(text)) {
            result.error = "cannot write the output";
            return result;
        }
        result.samples += count;
    }
    result.ok = true;
    return result;
}

} // namespace keln
