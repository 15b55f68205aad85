#pragma once

#include "curves/CurvePlot.h"
#include "curves/CurveSummaries.h"
#include "evaluation/RecordingPass.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace keln {

struct AppState;

// The recording load of the analysis window, in slices: begin() opens and checks the
// current recording and takes its header; a thread of the load's own then reads and
// evaluates the samples block by block (the pass with its tallies), a few blocks ahead
// of the window, while each step() plots the evaluated samples until its time is spent
// and returns so that the window system can run. The recording's figures go into the
// state's loaded recording when the load completes (its header's at the start); the file
// stays open only while the load runs.
//
// A recording without its closing records (a run that did not end normally), or whose
// closing records are unusable, is loaded whole: its extremes are taken from the
// samples themselves in a first pass.
class RecordingLoad {
public:
    RecordingLoad(AppState& state, const CurveBoxes& cumulative, const CurveBoxes& segment);
    ~RecordingLoad();
    RecordingLoad(const RecordingLoad&) = delete;
    RecordingLoad& operator=(const RecordingLoad&) = delete;

    // Clears the curve boxes, opens the recording and checks it. False with a Chinese
    // reason naming the file when it is missing, damaged, empty or of no duration, or
    // when its tables do not fit the memory; the boxes then stay empty.
    bool begin();
    // Works for about budget; true while samples remain. The last step finishes the load
    // (totals, extremes header, file closed). A failed read or allocation ends the load
    // with its reason.
    bool step(std::chrono::nanoseconds budget);
    // Ends a running load at once and closes the file.
    void cancel();

    const std::string& error() const { return m_error; }
    bool running() const { return m_phase != Phase::Idle && m_phase != Phase::Done; }
    bool done() const { return m_phase == Phase::Done; }
    bool withoutTrailer() const { return m_withoutTrailer; }
    // A trailer whose extremes are not all finite: they are taken from the samples.
    bool trailerUnusable() const { return m_trailerUnusable; }
    // The scales are fixed (and the grids drawn) once the extremes are known.
    bool scalesFixed() const {
        return m_phase == Phase::Plotting || m_phase == Phase::Finishing || m_phase == Phase::Done;
    }
    std::uint64_t sampleCount() const { return m_sampleCount; }
    // Number of the last sample evaluated and plotted, 0 before the first.
    std::uint64_t samplesDone() const { return scalesFixed() ? m_plotted : 0; }
    // The last sample's evaluation and elapsed time, for the window's display.
    const RecordedSampleEvaluation& lastEvaluation() const { return m_last; }
    float lastElapsed() const { return m_lastElapsed; }
    // The curves' summaries, complete once the load is done.
    const CurveSummaries& summaries() const { return m_summaries; }

    // Samples read from the file at once.
    static constexpr std::size_t kBlockSamples = RecordingPass::kBlockSamples;
    // Samples the reading thread hands over at once, and how many such blocks it may
    // have evaluated ahead of the plotting.
    static constexpr std::size_t kHandOverSamples = 4 * kBlockSamples;
    static constexpr std::size_t kBlocksAhead = 4;

private:
    // Finishing: every sample is plotted; the closing work takes a step of its own.
    enum class Phase { Idle, Scanning, Plotting, Finishing, Done };
    using CurveScales = std::array<CurveScale, kCurveCount>;
    // A sample as the pass visited it, with its curves' points.
    struct VisitedSample {
        CurveYs ys{};
        MotorOperatingPoint before; // the operating point of the sample before
        bool motorCurves = false;   // the motor's curves take the sample
    };
    struct VisitedBlock {
        std::vector<VisitedSample> samples;
        RecordedSampleEvaluation last; // the block's last sample
    };
    // What the reading thread hands the window's, under m_mutex.
    struct Handover {
        std::optional<SampleExtremes> extremes; // the recording's, once known
        std::deque<VisitedBlock> blocks;
        std::vector<VisitedBlock> spare;       // plotted blocks, for their room
        bool ended = false;                    // nothing more comes
        std::string error;                     // then, why the pass failed
        std::optional<LoadedRecording> result; // or what it leaves
        bool stop = false;                     // the window wants the thread to end
    };
    class Collector;
    bool fail(std::string message);
    bool beginLoad();
    bool stepLoad(std::chrono::nanoseconds budget);
    // The reading thread's work; scales: the curves' where the recording's extremes are
    // known from the start.
    void read(const std::string& path, std::optional<CurveScales> scales);
    void stopReading();
    void fixScales(const SampleExtremes& recorded);
    void finish(LoadedRecording&& result);
    void plot(std::uint64_t k, const VisitedSample& sample);

    AppState& m_state;
    CurveBoxes m_cumulative;
    CurveBoxes m_segment;
    CumulativePlotter m_plotter;
    CurveSummaries m_summaries;
    RecordingPass m_pass; // the reading thread's while it runs
    Phase m_phase = Phase::Idle;
    std::uint64_t m_sampleCount = 0;
    float m_duration = 0;
    bool m_withoutTrailer = false;
    bool m_trailerUnusable = false;
    std::uint64_t m_plotted = 0;
    std::optional<LoadedRecording> m_result; // the pass's, plotted to its end
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Handover m_handover;
    RecordedSampleEvaluation m_last;
    float m_lastElapsed = 0;
    std::string m_error;
};

} // namespace keln
