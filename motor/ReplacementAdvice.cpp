#include "motor/ReplacementAdvice.h"

#include "recording/RecordingFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keln {

OutputPowerProfile::OutputPowerProfile(double ratedPowerKw) {
    if (std::isfinite(ratedPowerKw) && ratedPowerKw > 0) {
        m_binWidth = 2 * ratedPowerKw / kBins;
        m_bins.assign(kBins, 0);
        m_recentBins.assign(kBins, 0);
    }
}

void OutputPowerProfile::add(const RecordedSampleEvaluation& e) {
    // The samples the evaluation counts as running.
    if (e.errorNumber != 0 || e.motorState != MotorRunState::Running || !std::isfinite(e.sample[sample::P]))
        return;
    const double p2 = e.operatingPoint.outputPower;
    ++m_running;
    m_sum += p2;
    m_squareSum += p2 * p2;
    const double place = m_binWidth > 0 ? std::floor(std::max(p2, 0.0) / m_binWidth) : kBins;
    if (place < kBins)
        ++m_recentBins[static_cast<std::size_t>(place)];
    else
        m_above.push_back(p2);
    if (m_running % std::numeric_limits<std::uint16_t>::max() == 0 && !m_bins.empty())
        for (std::size_t b = 0; b < m_bins.size(); ++b) {
            m_bins[b] += m_recentBins[b];
            m_recentBins[b] = 0;
        }
}

std::optional<double> OutputPowerProfile::percentile99Kw() const {
    if (m_running == 0) return std::nullopt;
    // Nearest rank: the k-th smallest of the outputs, k = ceil(0.99 x N).
    const std::uint64_t k = (m_running * 99 + 99) / 100;
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < m_bins.size(); ++b) {
        seen += m_bins[b] + m_recentBins[b];
        if (seen >= k) return static_cast<double>(b + 1) * m_binWidth;
    }
    std::vector<double> above = m_above;
    const auto nth = above.begin() + static_cast<std::ptrdiff_t>(k - seen - 1);
    std::nth_element(above.begin(), nth, above.end());
    return *nth;
}

MotorLibraryTable loadMotorLibraryTable(const std::filesystem::path& directory) {
    MotorLibraryTable table;
    std::string error, note;
    if (!readMotorLibraryRows(directory, table.rows, error, note)) {
        table.rows.clear();
        table.error = "无法读取电机库：" + error;
    }
    return table;
}

ReplacementAdvice adviseReplacement(const EconomicVerdict& verdict, const MotorParameters& presentMotor,
                                    const OutputPowerProfile& profile, const MotorLibraryTable& library,
                                    const EconomicSettings& settings, std::optional<double> motorPriceYuan) {
    ReplacementAdvice advice;
    advice.libraryModels = library.rows.size();
    if (!verdict.ok) {
        advice.note = "记录无法读取，不能给出更换建议";
        return advice;
    }
    if (!verdict.motor) {
        advice.note = "缺少可用的电机参数，不能给出更换建议";
        return advice;
    }
    if (profile.running() == 0) {
        advice.note = "记录中电机没有运行，不能给出更换建议";
        return advice;
    }
    advice.outputP99Kw = profile.percentile99Kw();
    if (!library.error.empty()) {
        advice.note = library.error;
        return advice;
    }
    if (library.rows.empty()) {
        advice.note = "电机库中没有电机";
        return advice;
    }

    const RecordingEconomics& r = verdict.recording;
    const std::uint64_t derived = r.samples - r.notDerived;
    const double n = static_cast<double>(profile.running());
    const double sum = profile.outputSumKw();
    const double squares = profile.outputSquareSumKw2();
    const double meanOutput = sum / n;
    // Kilowatts summed over the running samples to kWh a year: the mean over all derived
    // samples, at the hours of a year.
    const double yearly = derived ? verdict.settings.hoursPerYear / static_cast<double>(derived) : 0;
    const double price = verdict.settings.pricePerKwh;

    // Sums over the running samples of the model's input and comprehensive loss.
    auto inputSum = [&](const MotorEconomics& m) {
        return n * m.noLoadPowerKw + sum + m.loadLossKw * squares / (m.ratedPowerKw * m.ratedPowerKw);
    };
    auto comprehensiveLossSum = [&](const MotorEconomics& m) {
        return n * m.fixedLossKw + m.variableLossKw * squares / (m.ratedPowerKw * m.ratedPowerKw);
    };
    const MotorEconomics& present = *verdict.motor;
    const double presentInput = inputSum(present);
    const double presentLoss = comprehensiveLossSum(present);
    advice.presentYearlyComprehensiveLossKwh = presentLoss * yearly;
    const double presentYearlyLoss = presentLoss * yearly;

    std::vector<ReplacementCandidate> saving;
    for (const MotorLibraryRow& row : library.rows) {
        const MotorParameters& m = row.motor;
        if (std::lround(m.poles) != std::lround(presentMotor.poles)) continue;
        if (!(std::abs(m.ratedVoltage - presentMotor.ratedVoltage) <=
              1e-3 * std::abs(presentMotor.ratedVoltage)))
            continue;
        if (!(m.ratedPower >= *advice.outputP99Kw && m.ratedPower <= presentMotor.ratedPower)) continue;
        MotorEconomicsGap gap;
        const std::optional<MotorEconomics> economics = motorEconomicsOf(m, settings, gap);
        if (!economics) continue;
        ++advice.candidates;

        ReplacementCandidate c;
        c.category = row.category;
        c.model = row.model;
        c.code = row.code;
        c.economics = *economics;
        c.loadRateAtMean = meanOutput / economics->ratedPowerKw;
        c.zoneAtMean = economics->zoneOf(c.loadRateAtMean);
        c.energySavingKwh = (presentInput - inputSum(*economics)) * yearly;
        c.yearlyEnergyKwh = r.yearlyEnergyKwh - c.energySavingKwh;
        c.yearlyEnergyCost = c.yearlyEnergyKwh * price;
        c.yearlyComprehensiveLossKwh = comprehensiveLossSum(*economics) * yearly;
        c.savingKwh = presentYearlyLoss - c.yearlyComprehensiveLossKwh;
        c.savingYuan = c.savingKwh * price;
        if (!(c.savingYuan > 0)) continue;
        if (motorPriceYuan) c.paybackYears = *motorPriceYuan / c.savingYuan;
        saving.push_back(std::move(c));
    }
    if (advice.candidates == 0) {
        advice.note = "电机库中没有极数、额定电压相同且额定功率合适的电机";
        return advice;
    }
    if (saving.empty()) {
        advice.note = "电机库中合适的电机都不比现有电机节能";
        return advice;
    }
    std::stable_sort(saving.begin(), saving.end(),
                     [](const ReplacementCandidate& a, const ReplacementCandidate& b) {
                         return a.savingKwh > b.savingKwh;
                     });
    saving.resize(std::min<std::size_t>(saving.size(), 3));
    advice.best = std::move(saving);
    return advice;
}

AdvisedVerdict evaluateWithAdvice(RecordingReader& reader, const EconomicSettings& settings,
                                  const MotorLibraryTable& library, std::optional<double> motorPriceYuan) {
    const MotorParameters present = reader.header().motor;
    OutputPowerProfile profile(present.ratedPower);
    AdvisedVerdict result;
    result.verdict = evaluateRecordingEconomics(
        reader, settings, [&profile](const RecordedSampleEvaluation& e) { profile.add(e); });
    result.advice = adviseReplacement(result.verdict, present, profile, library, settings, motorPriceYuan);
    return result;
}

} // namespace keln
