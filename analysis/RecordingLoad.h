#pragma once

#include "curves/CurvePlot.h"
#include "curves/CurveSummaries.h"
#include "motor/EconomicEvaluation.h"
#include "motor/RecordingEvaluation.h"
#include "motor/ReplacementAdvice.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingIdentity.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keln {

struct AppState;

// Opens the current recording (the working file when the state names none) for an
// evaluation of all its samples. False with a Chinese reason naming the file when it is
// missing, damaged, empty or of no duration; the reason ends in "无法" + action.
bool openRecordingForAnalysis(AppState& state, RecordingReader& reader, std::string& error,
                              const std::string& action = "分析");

// The message for an allocation that failed while the current recording was worked on:
// "内存不足" with the recording's name and what could not be done.
std::string outOfMemoryMessage(const AppState& state, const std::string& action);

// Empties the energy checkpoints for a load of sampleCount samples and keeps the first
// (before any sample).
void startEnergyCheckpoints(AppState& state, std::uint64_t sampleCount);

// Sample k of a load, taken in order after startEnergyCheckpoints: evaluated as the
// analysis window evaluates it (the operating point left in the state), its energy
// checkpoint kept where one falls, the efficiency and load-rate extremes widened.
RecordedSampleEvaluation takeLoadedSample(AppState& state, const RawFrame& stored, std::uint64_t k,
                                          float startTime);

// The energies after sample k of the last load (W·h, var·h, as the sample's ActiveEnergy
// and ReactiveEnergy): from the checkpoint at or before k and the samples after it, read
// from reader (the loaded recording) and evaluated as the load evaluated them. Nothing
// with the error empty where the load kept no checkpoint for k; nothing with the
// reader's error where the reading fails.
std::optional<std::array<float, 2>> loadedEnergies(const AppState& state, RecordingReader& reader,
                                                   std::uint64_t k, std::string& error);

// The economic evaluation of the last completed load under these settings: the state's
// tally retuned (the state's own stays as the load left it). Nothing when no load has
// filled the tally, or when it kept no load rates and was made under other settings.
std::optional<EconomicVerdict> economicVerdictOfLoad(const AppState& state, const EconomicSettings& settings);

// The replacement advice for the last completed load under the verdict's settings (see
// economicVerdictOfLoad), from the output the load gathered; nothing when no load has.
std::optional<ReplacementAdvice> replacementAdviceOfLoad(const AppState& state,
                                                         const EconomicVerdict& verdict,
                                                         const MotorLibraryTable& library);

// Sample k of a load as takeLoadedSample takes it, without the energy checkpoints; without
// the unbalance curves' extremes when unbalances is false.
RecordedSampleEvaluation takeEvaluatedSample(AppState& state, const RawFrame& stored, std::uint64_t k,
                                             float startTime, bool unbalances = true);

// The extremes of a recording without its closing records, as a reception run keeps
// them: widened by one sample evaluated in scratch.
void widenRecordedExtremes(AppState& state, AppState& scratch, const RawFrame& stored, std::uint64_t k,
                           float startTime);

// What of a load's per-sample tables an evaluation without a window keeps: the
// energy checkpoints (the selected sample's energies) and the load rates of the economic
// tally (its evaluation under other settings). Without them its memory does not grow
// with the recording.
struct KeptTables {
    bool energies = true;
    bool loadRates = true;
    // The economic tally (with the supply's figures), and the extremes of the two
    // unbalance curves: the report's curve page needs neither.
    bool economics = true;
    bool unbalances = true;
    // The settings the economic tally zones the samples under: economicVerdictOfLoad
    // under these needs no load rates.
    EconomicSettings economicSettings{};
};

// What a caller sees of every sample of an evaluation as it is taken (the report's
// curve page drawn in the same pass); false ends the evaluation there.
using LoadedSampleVisitor = std::function<bool(std::uint64_t k, const RecordedSampleEvaluation& e)>;

// Everything a completed load leaves in the state, without drawing: sample count,
// duration, motor data, the recording's extremes, the efficiency and load-rate extremes,
// the energy checkpoints and totals, the economic tally, the last sample. For the report
// without a window. Tables left out of `kept` stay empty; a tally without its load
// rates gives economicVerdictOfLoad under kept.economicSettings only.
// visit, when given, sees every sample of the evaluating pass, after the recording's
// extremes are known (a recording without usable closing records is scanned first).
// When it ends the evaluation, false with the error empty and the state's results
// incomplete.
bool evaluateRecording(AppState& state, std::string& error, const std::string& action = "分析",
                       const KeptTables& kept = {}, const LoadedSampleVisitor& visit = {});

// The recording load of the analysis window, in slices: begin() opens and checks the
// current recording and takes its header; each step() then reads a block of samples,
// evaluates and plots them until its time is spent, and returns so that the window
// system can run. The statistics, energy checkpoints and motor data go into the state as the
// load proceeds; the file stays open only while the load runs.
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
    std::uint64_t samplesDone() const { return scalesFixed() ? m_next - 1 : 0; }
    // The last sample's evaluation and elapsed time, for the window's display.
    const RecordedSampleEvaluation& lastEvaluation() const { return m_last; }
    float lastElapsed() const { return m_lastElapsed; }
    // The curves' summaries, complete once the load is done.
    const CurveSummaries& summaries() const { return m_summaries; }

    // Samples read from the file at once.
    static constexpr std::size_t kBlockSamples = 2048;

private:
    // Finishing: every sample is plotted; the closing work takes a step of its own.
    enum class Phase { Idle, Scanning, Plotting, Finishing, Done };
    bool fail(std::string message);
    bool beginLoad();
    bool stepLoad(std::chrono::nanoseconds budget);
    void fixScales();
    bool scanBlock();
    bool plotBlock();
    void finish();

    AppState& m_state;
    CurveBoxes m_cumulative;
    CurveBoxes m_segment;
    CumulativePlotter m_plotter;
    CurveSummaries m_summaries;
    std::unique_ptr<RecordingReader> m_reader;
    std::unique_ptr<AppState> m_scan; // evaluation of the extremes pass
    Phase m_phase = Phase::Idle;
    bool m_withoutTrailer = false;
    bool m_trailerUnusable = false;
    std::uint64_t m_sampleCount = 0;
    std::uint64_t m_next = 1;
    float m_duration = 0;
    float m_startTime = 0;
    std::vector<RawFrame> m_block;
    // Goes into the state when the load completes: part of the samples is no evaluation.
    std::optional<EconomicTally> m_economics;
    std::optional<OutputPowerProfile> m_outputProfile;
    std::optional<RecordingIdentity> m_identity;
    RecordedSampleEvaluation m_last;
    float m_lastElapsed = 0;
    std::string m_error;
};

} // namespace keln
