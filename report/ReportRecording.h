#pragma once

#include "base/Samples.h"
#include "evaluation/RecordingPass.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace keln {

struct AppState;

inline constexpr const char* kReportCancelled = "打印已取消。";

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
    // For a report without a window: the state holds no load, and the recording is
    // evaluated while the curve page is drawn (evaluate() over all samples), or by
    // load() where no curve page comes first. The state gets the recording's motor data
    // at once, for a listing printed without a load.
    bool openForLoad(AppState& state, const KeptTables& kept, std::string& error);
    // The load still to run (openForLoad, no evaluation over all samples yet).
    bool loadPending() const { return m_loadPending; }
    bool load(std::string& error);

    std::uint64_t sampleCount() const { return m_reader.sampleCount(); }
    float duration() const { return m_reader.header().duration; }
    float startTime() const { return m_reader.header().startTime; }
    // From the closing records; for a recording without them, or with unusable ones, the
    // extremes the analysis window took from the samples (those of a pending load once
    // its first sample is evaluated).
    const DerivedSample& maxima() const;
    const DerivedSample& minima() const;
    bool trailerUnusable() const { return m_trailerUnusable; }

    // Samples first..last (from 1) in order, each evaluated as the analysis window
    // evaluates it with the state's motor data: the derived quantities and the motor's
    // running data for it. All samples with a load pending: the load itself, which
    // leaves its results in the state. False with the reason when the file cannot be read.
    using SampleTaken = std::function<void(std::uint64_t k, const RecordedSampleEvaluation& e)>;
    bool evaluate(const AppState& state, std::uint64_t first, std::uint64_t last, const SampleTaken& visit,
                  std::string& error);

    // Told the number of samples evaluated since it was last told, every
    // kProgressSamples samples, by every evaluate(); false cancels the printing: the
    // evaluation then fails with kReportCancelled. A new progress starts uncancelled;
    // taking it away (an empty one) leaves cancelled() as it was.
    using Progress = std::function<bool(std::uint64_t samples)>;
    static constexpr std::uint64_t kProgressSamples = 256;
    void setProgress(Progress progress) {
        if (progress) m_cancelled = false;
        m_progress = std::move(progress);
    }
    bool cancelled() const { return m_cancelled; }

private:
    bool openChecked(AppState& state, std::string& error);
    // The pending load over every sample, its results into the state; visit, when given,
    // sees each sample as it is evaluated.
    bool runLoad(SampleVisitor* visit, std::string& error);

    Progress m_progress;
    bool m_cancelled = false;
    AppState* m_state = nullptr;
    bool m_loadPending = false;
    KeptTables m_kept;
    bool m_extremesOfLoad = false; // the pending load's, not known at opening
    RecordingReader m_reader;
    DerivedSample m_maxima{};
    DerivedSample m_minima{};
    bool m_trailerUnusable = false;
};

} // namespace keln
