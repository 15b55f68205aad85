#include "analysis/RecordingLoad.h"

#include "app/AppState.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

namespace keln {

bool openRecordingForAnalysis(AppState& state, RecordingReader& reader, std::string& error,
                              const std::string& action) {
    if (state.recordingPath.empty()) state.recordingPath = state.workingRecordingPath();
    const auto path = pathFromUtf8(state.recordingPath);
    const std::string named = quotedPath(path);
    auto fail = [&](std::string message) {
        error = std::move(message) + "无法" + action + "。";
        return false;
    };
    std::error_code ec;
    // A path the system cannot resolve (a loop of links, no permission) is not a missing
    // file: opening it names the system's reason.
    if (!std::filesystem::exists(path, ec) && !ec) return fail("记录文件" + named + "不存在，");
    if (!reader.open(path)) {
        error = reader.error();
        return false;
    }
    if (reader.completeness() == RecordingCompleteness::Damaged)
        return fail("记录文件" + named + "已损坏：其长度 " + std::to_string(reader.fileBytes()) +
                    " 字节既不是完整的记录，也不是缺少结尾记录的记录。");
    if (reader.sampleCount() == 0) return fail("记录文件" + named + "中没有数据，");
    const float duration = reader.header().duration;
    if (!(duration > 0) || !std::isfinite(duration))
        return fail("记录文件" + named + "的记录时长为 0 或无效，");
    return true;
}

std::string outOfMemoryMessage(const AppState& state, const std::string& action) {
    const std::string& path =
        state.recordingPath.empty() ? state.workingRecordingPath() : state.recordingPath;
    return "内存不足，无法" + action + "记录文件" + quotedPath(pathFromUtf8(path)) +
           "。请关闭其他程序后再试，或分析较短的记录。";
}

void startEnergyCheckpoints(AppState& s, std::uint64_t sampleCount) {
    s.energyCheckpoints.clear();
    s.energyCheckpoints.reserve(sampleCount / kEnergyCheckpointStep + 1);
    s.energyCheckpoints.emplace_back(); // the sums of no sample
}

namespace {
// Sample k evaluated, the efficiency and load-rate extremes widened.
RecordedSampleEvaluation evaluateLoadedSample(AppState& s, const RawFrame& stored, std::uint64_t k,
                                              float startTime) {
    const float elapsed = recordedSampleElapsed(k, s.sampleCount, s.runDuration);
    std::copy(stored.begin(), stored.end(), s.currentSample.begin());
    RecordedSampleEvaluation e =
        EvaluateRecordedSample(s, startTime + elapsed, startTime, elapsed, s.currentSample, s.frameValues);
    const MotorOperatingPoint& point = s.operatingPoint;
    if (point.efficiency > s.efficiencyMax) s.efficiencyMax = point.efficiency;
    if (point.efficiency < s.efficiencyMin) s.efficiencyMin = point.efficiency;
    if (point.loadRate > s.loadRateMax) s.loadRateMax = point.loadRate;
    if (point.loadRate < s.loadRateMin) s.loadRateMin = point.loadRate;
    return e;
}

void widenUnbalanceExtremes(AppState& s, const std::array<float, 2>& figures) {
    for (int u = 0; u < 2; ++u) {
        s.unbalanceMax[u] = std::max(s.unbalanceMax[u], figures[u]);
        s.unbalanceMin[u] = std::min(s.unbalanceMin[u], figures[u]);
    }
}

void keepEnergyCheckpoint(AppState& s, std::uint64_t k) {
    if (k % kEnergyCheckpointStep == 0)
        s.energyCheckpoints.push_back(
            {s.activePowerSum, s.reactivePowerSum, s.powerSampleCount, s.activeEnergy, s.reactiveEnergy});
}

// Sample k of the state's recording evaluated in scratch, whose sums it goes on with.
DerivedSample evaluatedInScratch(const AppState& state, AppState& scratch, const RawFrame& stored,
                                 std::uint64_t k, float startTime) {
    const float elapsed = recordedSampleElapsed(k, state.sampleCount, state.runDuration);
    DerivedSample sample{};
    std::copy(stored.begin(), stored.end(), sample.begin());
    RawFrame raw = stored;
    EvaluateRecordedSample(scratch, startTime + elapsed, startTime, elapsed, sample, raw);
    return sample;
}
} // namespace

RecordedSampleEvaluation takeLoadedSample(AppState& s, const RawFrame& stored, std::uint64_t k,
                                          float startTime) {
    RecordedSampleEvaluation e = takeEvaluatedSample(s, stored, k, startTime);
    keepEnergyCheckpoint(s, k);
    return e;
}

std::optional<std::array<float, 2>> loadedEnergies(const AppState& state, RecordingReader& reader,
                                                   std::uint64_t k, std::string& error) {
    error.clear();
    const std::uint64_t at = k / kEnergyCheckpointStep;
    if (k == 0 || k > state.sampleCount || at >= state.energyCheckpoints.size()) return std::nullopt;
    const EnergyCheckpoint& from = state.energyCheckpoints[at];
    AppState scratch(state.dataFolder);
    beginRecordingEvaluation(scratch, state.motor);
    scratch.activePowerSum = from.activePowerSum;
    scratch.reactivePowerSum = from.reactivePowerSum;
    scratch.powerSampleCount = from.powerSampleCount;
    scratch.activeEnergy = from.activeEnergy;
    scratch.reactiveEnergy = from.reactiveEnergy;
    const std::uint64_t first = at * kEnergyCheckpointStep + 1;
    std::vector<RawFrame> samples;
    if (!reader.readSamples(first - 1, static_cast<std::size_t>(k - first + 1), samples)) {
        error = reader.error();
        return std::nullopt;
    }
    for (std::uint64_t j = first; j <= k; ++j)
        evaluatedInScratch(state, scratch, samples[j - first], j, reader.header().startTime);
    // As the evaluation writes them into a sample.
    return std::array<float, 2>{std::fabs(scratch.activeEnergy) * 1000.0f,
                                std::fabs(scratch.reactiveEnergy) * 1000.0f};
}

RecordedSampleEvaluation takeEvaluatedSample(AppState& s, const RawFrame& stored, std::uint64_t k,
                                             float startTime, bool unbalances) {
    RecordedSampleEvaluation e = evaluateLoadedSample(s, stored, k, startTime);
    if (unbalances) widenUnbalanceExtremes(s, curveUnbalances(s.currentSample, s.loadedChannels));
    return e;
}

std::optional<EconomicVerdict> economicVerdictOfLoad(const AppState& state, const EconomicSettings& settings) {
    if (!state.economics || !state.economics->canRetune(settings)) return std::nullopt;
    EconomicTally tally = *state.economics;
    tally.retune(settings);
    return tally.finish(state.runDuration);
}

std::optional<ReplacementAdvice> replacementAdviceOfLoad(const AppState& state,
                                                         const EconomicVerdict& verdict,
                                                         const MotorLibraryTable& library) {
    if (!state.economics || !state.outputProfile) return std::nullopt;
    return adviseReplacement(verdict, state.motor, *state.outputProfile, library, verdict.settings,
                             verdict.settings.motorPriceYuan);
}

void widenRecordedExtremes(AppState& state, AppState& scratch, const RawFrame& stored, std::uint64_t k,
                           float startTime) {
    const DerivedSample sample = evaluatedInScratch(state, scratch, stored, k, startTime);
    for (int p = 0; p < 12; ++p) {
        const float v = p == sample::P ? sample[p] : std::fabs(sample[p]);
        if (v > state.recordedMax[p]) state.recordedMax[p] = v;
        if (v < state.recordedMin[p]) state.recordedMin[p] = v;
    }
}

namespace {
// Every sample of the reader in blocks, in order, until take returns false.
template <typename Take>
bool forEachSample(RecordingReader& reader, std::string& error, Take take) {
    const std::uint64_t n = reader.sampleCount();
    std::vector<RawFrame> block;
    for (std::uint64_t first = 0; first < n; first += RecordingLoad::kBlockSamples) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(RecordingLoad::kBlockSamples, n - first));
        if (!reader.readSamples(first, count, block)) {
            error = reader.error();
            return false;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!take(block[i], first + i + 1)) return false;
    }
    return true;
}
} // namespace

bool evaluateRecording(AppState& state, std::string& error, const std::string& action, const KeptTables& kept,
                       const LoadedSampleVisitor& visit) {
    state.economics.reset();
    state.outputProfile.reset();
    state.loadedRecording.reset();
    RecordingReader reader;
    if (!openRecordingForAnalysis(state, reader, error, action)) return false;
    const std::optional<RecordingIdentity> identity = recordingIdentity(pathFromUtf8(state.recordingPath));
    const RecordingHeader& header = reader.header();
    const std::uint64_t n = reader.sampleCount();
    state.sampleCount = n;
    state.runDuration = header.duration;
    state.efficiencyMax = 0;
    state.efficiencyMin = 100;
    state.loadRateMax = 0;
    state.loadRateMin = 150;
    state.loadedChannels = connectedChannels(header);
    state.unbalanceMax.fill(0);
    state.unbalanceMin.fill(200);
    std::optional<RecordingTrailer> trailer;
    if (reader.completeness() == RecordingCompleteness::Complete) {
        trailer = reader.readTrailer();
        if (!trailer) {
            error = reader.error();
            return false;
        }
    }
    if (trailer && trailerUsable(*trailer)) {
        state.recordedMax = trailer->maxima;
        state.recordedMin = trailer->minima;
    } else {
        state.recordedMax.fill(-100000.0f);
        state.recordedMin.fill(100000.0f);
        AppState scratch(state.dataFolder);
        beginRecordingEvaluation(scratch, header.motor);
        if (!forEachSample(reader, error, [&](const RawFrame& stored, std::uint64_t k) {
                widenRecordedExtremes(state, scratch, stored, k, header.startTime);
                return true;
            }))
            return false;
    }
    beginRecordingEvaluation(state, header.motor);
    if (kept.energies)
        startEnergyCheckpoints(state, n);
    else
        state.energyCheckpoints.clear();
    EconomicTally economics(header.motor, kept.economicSettings, kept.loadRates, connectedChannels(header));
    economics.reserveLoadRates(n);
    // The advice's profile goes with the tally: only where the evaluation is kept.
    std::optional<OutputPowerProfile> profile;
    if (kept.economics) profile.emplace(header.motor.ratedPower);
    if (!forEachSample(reader, error, [&](const RawFrame& stored, std::uint64_t k) {
            const RecordedSampleEvaluation e =
                kept.energies ? takeLoadedSample(state, stored, k, header.startTime)
                              : takeEvaluatedSample(state, stored, k, header.startTime, kept.unbalances);
            if (kept.economics) economics.add(e);
            if (profile) profile->add(e);
            return !visit || visit(k, e);
        }))
        return false;
    state.totalActiveEnergy = state.currentSample[sample::ActiveEnergy];
    state.totalReactiveEnergy = state.currentSample[sample::ReactiveEnergy];
    if (kept.economics) {
        state.economics = std::move(economics);
        state.outputProfile = std::move(profile);
    }
    state.loadedRecording = identity;
    return true;
}

RecordingLoad::RecordingLoad(AppState& state, const CurveBoxes& cumulative, const CurveBoxes& segment)
    : m_state(state), m_cumulative(cumulative), m_segment(segment), m_plotter(cumulative) {}

RecordingLoad::~RecordingLoad() = default;

bool RecordingLoad::fail(std::string message) {
    m_error = std::move(message);
    m_reader.reset();
    m_phase = Phase::Idle;
    return false;
}

bool RecordingLoad::begin() {
    try {
        return beginLoad();
    } catch (const std::bad_alloc&) {
        cancel();
        m_phase = Phase::Idle;
        // What was taken for the checkpoints goes back at once.
        m_state.energyCheckpoints.clear();
        m_state.energyCheckpoints.shrink_to_fit();
        return fail(outOfMemoryMessage(m_state, "分析"));
    }
}

bool RecordingLoad::step(std::chrono::nanoseconds budget) {
    try {
        return stepLoad(budget);
    } catch (const std::bad_alloc&) {
        cancel();
        m_phase = Phase::Idle;
        m_error = outOfMemoryMessage(m_state, "分析");
        return false;
    }
}

bool RecordingLoad::beginLoad() {
    m_error.clear();
    m_phase = Phase::Idle;
    m_state.efficiencyMax = 0;
    m_state.efficiencyMin = 100;
    m_state.loadRateMax = 0;
    m_state.loadRateMin = 150;
    m_state.economics.reset();
    m_state.outputProfile.reset();
    m_state.loadedRecording.reset();
    for (int c = 0; c < kCurveCount; ++c) {
        m_cumulative[c]->clear();
        m_segment[c]->clear();
    }

    m_reader = std::make_unique<RecordingReader>();
    std::string error;
    if (!openRecordingForAnalysis(m_state, *m_reader, error)) return fail(error);
    m_identity = recordingIdentity(pathFromUtf8(m_state.recordingPath));
    const RecordingHeader header = m_reader->header();
    m_withoutTrailer = m_reader->completeness() == RecordingCompleteness::WithoutTrailer;
    m_sampleCount = m_reader->sampleCount();

    std::optional<RecordingTrailer> trailer;
    if (!m_withoutTrailer && !(trailer = m_reader->readTrailer())) return fail(m_reader->error());
    m_trailerUnusable = trailer && !trailerUsable(*trailer);
    if (m_trailerUnusable) trailer.reset();

    m_duration = header.duration;
    m_startTime = header.startTime;
    m_state.loadedChannels = connectedChannels(header);
    m_state.unbalanceMax.fill(0);
    m_state.unbalanceMin.fill(200);
    m_state.sampleCount = m_sampleCount;
    m_state.runDuration = m_duration;
    beginRecordingEvaluation(m_state, header.motor);
    startEnergyCheckpoints(m_state, m_sampleCount);
    m_economics.emplace(header.motor, EconomicSettings{}, true, connectedChannels(header));
    m_economics->reserveLoadRates(m_sampleCount);
    m_outputProfile.emplace(header.motor.ratedPower);
    m_plotter.reset(m_sampleCount);
    m_summaries.start(m_sampleCount);
    m_next = 1;
    m_last = {};
    m_lastElapsed = 0;

    if (trailer) {
        m_state.recordedMax = trailer->maxima;
        m_state.recordedMin = trailer->minima;
        fixScales();
    } else {
        // The extremes as a reception run keeps them, from an evaluation of every sample.
        m_state.recordedMax.fill(-100000.0f);
        m_state.recordedMin.fill(100000.0f);
        m_scan = std::make_unique<AppState>(m_state.dataFolder);
        beginRecordingEvaluation(*m_scan, header.motor);
        m_phase = Phase::Scanning;
    }
    return true;
}

void RecordingLoad::fixScales() {
    for (int c = 0; c < kCurveCount; ++c) {
        float minimum = 0, maximum = 100;
        if (c < kPowerFactorCurve) {
            minimum = m_state.recordedMin[curveInfo(c).place];
            maximum = m_state.recordedMax[curveInfo(c).place];
        } else if (c == kPowerFactorCurve) {
            maximum = 1;
        } else if (c >= kVoltageUnbalanceCurve) {
            maximum = kUnbalanceScaleTop;
        }
        CurveScale scale =
            ZBX_DS(m_cumulative, *m_cumulative[c], minimum, maximum, m_duration, m_state.timeGridStep);
        scale.unit = curveInfo(c).unit;
        if (c == kPowerFactorCurve) scale.top = 1.00001f;
        m_state.curveScales[c] = scale;
    }
    m_next = 1;
    m_phase = Phase::Plotting;
}

bool RecordingLoad::stepLoad(std::chrono::nanoseconds budget) {
    if (m_phase == Phase::Finishing) {
        // The summaries' coarser levels and the boxes' headers: at 10 M samples as long
        // as a slice, so not behind one.
        finish();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    while (m_phase == Phase::Scanning || m_phase == Phase::Plotting) {
        const bool ok = m_phase == Phase::Scanning ? scanBlock() : plotBlock();
        if (!ok) {
            cancel();
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (m_phase == Phase::Plotting || m_phase == Phase::Finishing) m_plotter.flush();
    return running();
}

bool RecordingLoad::scanBlock() {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, m_sampleCount - m_next + 1));
    if (!m_reader->readSamples(m_next - 1, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i, ++m_next)
        widenRecordedExtremes(m_state, *m_scan, m_block[i], m_next, m_startTime);
    if (m_next > m_sampleCount) {
        m_scan.reset();
        fixScales();
    }
    return true;
}

bool RecordingLoad::plotBlock() {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, m_sampleCount - m_next + 1));
    if (!m_reader->readSamples(m_next - 1, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    AppState& s = m_state;
    for (std::size_t i = 0; i < count; ++i, ++m_next) {
        const std::uint64_t k = m_next;
        const MotorOperatingPoint before = s.operatingPoint;
        // takeLoadedSample and the tally's own figures, with the supply's figures worked
        // out once for the extremes, the tally and the curves.
        m_last = evaluateLoadedSample(s, m_block[i], k, m_startTime);
        const SampleSupply supply = sampleSupplyOf(s.currentSample, s.loadedChannels);
        const std::array<float, 2> unbalances = curveUnbalances(supply);
        widenUnbalanceExtremes(s, unbalances);
        keepEnergyCheckpoint(s, k);
        m_economics->add(m_last, supply);
        m_outputProfile->add(m_last);
        const CurveYs ys = curveYs(s.currentSample, s.operatingPoint, s.curveScales, unbalances);
        const bool motorCurves = motorCurvesDrawn(s.currentSample[sample::P], s);
        m_plotter.plot(k, ys, motorCurves);
        m_summaries.add(ys, k > 1 && motorCurves, before);
    }
    m_lastElapsed = recordedSampleElapsed(m_next - 1, m_sampleCount, m_duration);
    if (m_next > m_sampleCount) m_phase = Phase::Finishing;
    return true;
}

void RecordingLoad::finish() {
    m_plotter.flush();
    m_summaries.finish(m_state.operatingPoint);
    m_state.totalActiveEnergy = m_state.currentSample[sample::ActiveEnergy];
    m_state.totalReactiveEnergy = m_state.currentSample[sample::ReactiveEnergy];
    m_reader.reset();
    PrintCurveExtremes(m_cumulative, m_state);
    m_state.economics = std::move(m_economics);
    m_state.outputProfile = std::move(m_outputProfile);
    m_economics.reset();
    m_outputProfile.reset();
    m_state.loadedRecording = std::move(m_identity);
    m_identity.reset();
    m_phase = Phase::Done;
}

void RecordingLoad::cancel() {
    if (m_phase != Phase::Done) m_summaries.clear();
    m_reader.reset();
    m_scan.reset();
    m_economics.reset();
    m_outputProfile.reset();
    if (running()) m_phase = Phase::Idle;
}

} // namespace keln
