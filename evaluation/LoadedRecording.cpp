#include "evaluation/LoadedRecording.h"

#include "recording/RecordingFile.h"

#include <cmath>

namespace keln {

std::optional<std::array<float, 2>> loadedEnergies(const LoadedRecording& loaded, RecordingReader& reader,
                                                   std::uint64_t k, std::string& error) {
    error.clear();
    const std::uint64_t at = k / kEnergyCheckpointStep;
    if (k == 0 || k > loaded.sampleCount || at >= loaded.energyCheckpoints.size()) return std::nullopt;
    RecordedSampleEvaluator evaluator(loaded.motor.parameters);
    evaluator.resume(loaded.energyCheckpoints[at]);
    const std::uint64_t first = at * kEnergyCheckpointStep + 1;
    std::vector<RawFrame> samples;
    if (!reader.readSamples(first - 1, static_cast<std::size_t>(k - first + 1), samples)) {
        error = reader.error();
        return std::nullopt;
    }
    for (std::uint64_t j = first; j <= k; ++j)
        evaluator.evaluateStored(samples[j - first], j, loaded.sampleCount, loaded.duration,
                                 reader.header().startTime);
    // As the evaluation writes them into a sample.
    return std::array<float, 2>{std::fabs(evaluator.energy().activeEnergy) * 1000.0f,
                                std::fabs(evaluator.energy().reactiveEnergy) * 1000.0f};
}

std::optional<EconomicVerdict> economicVerdictOfLoad(const LoadedRecording& loaded,
                                                     const EconomicSettings& settings) {
    if (!loaded.economics || !loaded.economics->canRetune(settings)) return std::nullopt;
    EconomicTally tally = *loaded.economics;
    tally.retune(settings);
    return tally.finish(loaded.duration);
}

std::optional<ReplacementAdvice> replacementAdviceOfLoad(const LoadedRecording& loaded,
                                                         const EconomicVerdict& verdict,
                                                         const MotorLibraryTable& library) {
    if (!loaded.economics || !loaded.outputProfile) return std::nullopt;
    return adviseReplacement(verdict, loaded.motor.parameters, *loaded.outputProfile, library, verdict.settings,
                             verdict.settings.motorPriceYuan);
}

} // namespace keln
