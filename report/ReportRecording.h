#pragma once

#include "acquisition/Samples.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace keln {

struct AppState;

// The recording a report is printed from, opened and checked before anything is
// printed: the one the analysis window loaded (its sample count and results are in the
// state), with its duration and the extremes of its twelve quantities.
class ReportRecording {
public:
    // False with a Chinese reason when the file is missing, damaged, empty, of no
    // duration, when no load has completed (a reload still running), when the file is no
    // longer the one the load read (length, size, modification time or header), or when
    // no current transformer is connected.
    bool open(AppState& state, std::string& error);

    std::uint64_t sampleCount() const { return m_reader.sampleCount(); }
    float duration() const { return m_reader.header().duration; }
    float startTime() const { return m_reader.header().startTime; }
    // From the closing records; for a recording without them, or with unusable ones, the
    // extremes the analysis window took from the samples.
    const DerivedSample& maxima() const { return m_maxima; }
    const DerivedSample& minima() const { return m_minima; }
    bool trailerUnusable() const { return m_trailerUnusable; }

    // Samples first..last (from 1) in order, each evaluated as the analysis window
    // evaluates it with the state's motor data: the derived quantities and the motor's
    // running data for it. False with the reason when the file cannot be read.
    using SampleVisitor = std::function<void(std::uint64_t k, const RecordedSampleEvaluation& e)>;
    bool evaluate(const AppState& state, std::uint64_t first, std::uint64_t last, const SampleVisitor& visit,
                  std::string& error);

private:
    RecordingReader m_reader;
    DerivedSample m_maxima{};
    DerivedSample m_minima{};
    bool m_trailerUnusable = false;
};

} // namespace keln
