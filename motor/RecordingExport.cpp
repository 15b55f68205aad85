#include "motor/RecordingExport.h"

#include "app/AppState.h"
#include "app/NumberText.h"
#include "motor/MotorLibraryCsv.h"
#include "motor/RecordingEvaluation.h"
#include "motor/SupplyQuality.h"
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

// The columns appended after the motor's: each unbalance in %, empty where it cannot be
// given (channels not connected, a mean of zero).
void appendSupplyColumns(std::string& text, const DerivedSample& s, const std::array<bool, 3>& connected) {
    const SampleSupply supply = sampleSupplyOf(s, connected);
    for (const std::optional<double>& figure : {supply.voltageUnbalance, supply.currentUnbalance}) {
        text += ',';
        if (figure) text += formatExact(*figure);
    }
}

} // namespace

bool RecordingCsvExport::begin(RecordingReader& reader, bool salvageDamaged) {
    m_reader = &reader;
    m_started = false;
    m_next = 0;
    m_notDerived = 0;
    m_error.clear();
    m_sampleCount = reader.sampleCount();
    if (reader.completeness() == RecordingCompleteness::Damaged && !salvageDamaged) {
        m_error = "the recording is damaged: " + std::to_string(reader.fileBytes()) +
                  " bytes is neither a complete recording nor one without its trailer";
        m_reader = nullptr;
        return false;
    }
    m_connected = connectedChannels(reader.header());
    m_state = std::make_unique<AppState>();
    beginRecordingEvaluation(*m_state, reader.header().motor);
    return true;
}

bool RecordingCsvExport::writeBlock(const std::function<bool(std::string_view)>& write) {
    if (!m_reader) return false;
    if (!m_started) {
        if (!write(std::string(kRecordingCsvHeader) + "\n")) {
            m_error = "cannot write the output";
            return false;
        }
        m_started = true;
        if (m_sampleCount == 0) return true;
    }
    if (finished()) return true;
    const RecordingHeader& header = m_reader->header();
    const std::uint64_t n = m_sampleCount, first = m_next;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, n - first));
    if (!m_reader->readSamples(first, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    std::string& text = m_text;
    text.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t k = first + i + 1;
        const float elapsed = recordedSampleElapsed(k, n, header.duration);
        DerivedSample sample{};
        std::copy(m_block[i].begin(), m_block[i].end(), sample.begin());
        RawFrame raw = m_block[i];
        const RecordedSampleEvaluation e = EvaluateRecordedSample(*m_state, header.startTime + elapsed,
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
            text += "," + number(e.operatingPoint.outputPower) + "," + number(e.operatingPoint.efficiency) +
                    "," + number(e.operatingPoint.loadRate);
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
        appendSupplyColumns(text, s, m_connected);
        text += "\n";
        m_notDerived += !derived;
    }
    if (!write(text)) {
        m_error = "cannot write the output";
        return false;
    }
    m_next += count;
    return true;
}

RecordingExportResult exportRecordingCsv(RecordingReader& reader,
                                         const std::function<bool(std::string_view)>& write,
                                         bool salvageDamaged) {
    RecordingExportResult result;
    RecordingCsvExport csv;
    bool ok = csv.begin(reader, salvageDamaged);
    while (ok) {
        ok = csv.writeBlock(write);
        if (csv.finished()) break;
    }
    result.ok = ok;
    result.error = csv.error();
    result.samples = csv.samplesWritten();
    result.notDerived = csv.notDerived();
    return result;
}

} // namespace keln
