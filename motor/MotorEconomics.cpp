#include "motor/MotorEconomics.h"

#include "base/NameList.h"
#include "base/NumberText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace keln {

const char* loadZoneName(LoadZone zone) {
    switch (zone) {
    case LoadZone::NonEconomic:
        return "非经济运行区";
    case LoadZone::General:
        return "一般运行区";
    case LoadZone::Economic:
        return "经济运行区";
    case LoadZone::Overload:
        return "过载";
    }
    return "";
}

const char* loadZoneKey(LoadZone zone) {
    switch (zone) {
    case LoadZone::NonEconomic:
        return "non_economic";
    case LoadZone::General:
        return "general";
    case LoadZone::Economic:
        return "economic";
    case LoadZone::Overload:
        return "overload";
    }
    return "";
}

double MotorEconomics::efficiencyAt(double loadRate) const {
    const double output = loadRate * ratedPowerKw;
    return output / (output + noLoadPowerKw + loadLossKw * loadRate * loadRate);
}

double MotorEconomics::comprehensiveLossKwAt(double loadRate) const {
    return fixedLossKw + variableLossKw * loadRate * loadRate;
}

double MotorEconomics::comprehensiveEfficiencyAt(double loadRate) const {
    const double output = loadRate * ratedPowerKw;
    return output / (output + comprehensiveLossKwAt(loadRate));
}

LoadZone MotorEconomics::zoneOf(double loadRate) const {
    if (loadRate > 1) return LoadZone::Overload;
    if (loadRate >= economicLowerLoadRate) return LoadZone::Economic;
    if (loadRate >= generalLowerLoadRate) return LoadZone::General;
    return LoadZone::NonEconomic;
}

double MotorEconomics::loadRateAtInput(double inputKw) const {
    const double c = inputKw - noLoadPowerKw;
    if (!(c > 0)) return 0;
    // The positive root of a·beta² + Pn·beta - c = 0, in the form that keeps its digits
    // when a·c is small against Pn².
    return 2 * c / (ratedPowerKw + std::sqrt(ratedPowerKw * ratedPowerKw + 4 * loadLossKw * c));
}

namespace {

// How far below the rated input power the rated apparent power may be and still pass
// for rounding on the nameplate.
constexpr double kApparentPowerMargin = 0.95;

// sqrt(S² - P²): the reactive power of an apparent and an active power, 0 where data
// rounded on a nameplate put P above S.
double reactiveOf(double apparent, double active) {
    return std::sqrt(std::max(0.0, apparent * apparent - active * active));
}

} // namespace

namespace {

// The program's own check takes a 0 among the seven values for missing data; a negative
// or non-finite value is no better for a verdict. True, with the gap told, when any is.
bool takeMissingData(const MotorParameters& motor, MotorEconomicsGap& gap) {
    const std::pair<float, const char*> values[] = {
        {motor.poles, "电机极数"},         {motor.ratedPower, "额定功率"},
        {motor.ratedCurrent, "额定电流"},  {motor.ratedEfficiency, "额定效率"},
        {motor.noLoadCurrent, "空载电流"}, {motor.noLoadPower, "空载功率"},
        {motor.ratedVoltage, "额定电压"}};
    bool onlyZeros = true;
    for (const auto& [value, name] : values) {
        if (value > 0 && std::isfinite(value)) continue;
        gap.missingData.push_back(name);
        onlyZeros = onlyZeros && value == 0;
    }
    if (gap.missingData.empty()) return false;
    gap.reason = (onlyZeros ? "缺少电机参数：" : "电机参数缺少或无效：") + joinedNames(gap.missingData);
    return true;
}

const std::string kImpossible = "电机参数不能成立：";

// Nameplate data no motor can have: a verdict from them would look sound and be wrong.
// Empty when they can stand.
std::string impossibleNameplate(const MotorParameters& motor, double ratedApparentKva, double ratedInputKw) {
    if (motor.ratedEfficiency >= 100)
        return kImpossible + "额定效率 " + formatShortest(motor.ratedEfficiency) + " % 应小于 100 %";
    if (motor.noLoadCurrent >= motor.ratedCurrent)
        return kImpossible + "空载电流 " + formatShortest(motor.noLoadCurrent) + " A 应小于额定电流 " +
               formatShortest(motor.ratedCurrent) + " A";
    // Nameplate figures are rounded, so an apparent power a little below the input is only
    // a power factor of 1; well below it, voltage or current cannot be right.
    if (ratedApparentKva < kApparentPowerMargin * ratedInputKw)
        return kImpossible + "额定视在功率 √3·U·I = " + formatFixed(ratedApparentKva, 2) +
               " kVA 明显小于额定输入功率 " + formatFixed(ratedInputKw, 2) +
               " kW（额定功率 / 额定效率），请核对额定电压、额定电流";
    return {};
}

// The economic load rates and the lower edges of the economic and general zones, from
// the loss model.
void setLoadRates(MotorEconomics& m) {
    m.activeEconomicLoadRate = std::sqrt(m.noLoadPowerKw / m.loadLossKw);
    m.efficiencyAtActiveEconomic = m.efficiencyAt(m.activeEconomicLoadRate);
    m.comprehensiveEconomicLoadRate = std::sqrt(m.fixedLossKw / m.variableLossKw);
    m.ratedComprehensiveEfficiency = m.comprehensiveEfficiencyAt(1);
    // eta_c(beta) = t is t·B·beta² - (1 - t)·Pn·beta + t·A = 0; its roots multiply to A / B,
    // so for t = eta_c(1) they are 1 and beta_JJ². Above rated load is overload, so the
    // economic zone starts at the smaller of the two.
    m.economicLowerLoadRate = std::min(m.fixedLossKw / m.variableLossKw, 1.0);
    const double target = m.ratedComprehensiveEfficiency - m.efficiencyTolerance * (1 - m.ratedEfficiency);
    if (target > 0) {
        const double b = (1 - target) * m.ratedPowerKw;
        const double discriminant =
            std::max(0.0, b * b - 4 * target * target * m.fixedLossKw * m.variableLossKw);
        // The smaller root, written so that it does not cancel.
        m.generalLowerLoadRate =
            std::min(2 * target * m.fixedLossKw / (b + std::sqrt(discriminant)), m.economicLowerLoadRate);
    }
}

bool figuresFinite(const MotorEconomics& m) {
    const double figures[] = {m.ratedLossKw,
                              m.ratedReactiveKvar,
                              m.noLoadReactiveKvar,
                              m.fixedLossKw,
                              m.variableLossKw,
                              m.activeEconomicLoadRate,
                              m.efficiencyAtActiveEconomic,
                              m.comprehensiveEconomicLoadRate,
                              m.ratedComprehensiveEfficiency,
                              m.generalLowerLoadRate};
    return std::all_of(std::begin(figures), std::end(figures), [](double v) { return std::isfinite(v); });
}

} // namespace

std::optional<MotorEconomics> motorEconomicsOf(const MotorParameters& motor, const EconomicSettings& settings,
                                               MotorEconomicsGap& gap) {
    gap = {};
    if (std::string error = economicSettingsError(settings); !error.empty()) {
        gap.reason = error;
        return std::nullopt;
    }
    if (takeMissingData(motor, gap)) return std::nullopt;
    const double sqrt3 = std::sqrt(3.0);
    const double ratedApparentKva = sqrt3 * motor.ratedVoltage * motor.ratedCurrent / 1000;
    const double ratedInputKw = motor.ratedPower / (motor.ratedEfficiency / 100.0);
    if (std::string why = impossibleNameplate(motor, ratedApparentKva, ratedInputKw); !why.empty()) {
        gap.reason = std::move(why);
        return std::nullopt;
    }

    MotorEconomics m;
    m.ratedPowerKw = motor.ratedPower;
    m.ratedEfficiency = motor.ratedEfficiency / 100.0;
    m.noLoadPowerKw = motor.noLoadPower;
    m.ratedLossKw = (1 / m.ratedEfficiency - 1) * m.ratedPowerKw;
    m.loadLossKw = m.ratedLossKw - m.noLoadPowerKw;
    if (!(m.loadLossKw > 0)) {
        gap.reason = "额定效率与空载功率不相符：额定损耗不大于空载功率，损耗模型无定义";
        return std::nullopt;
    }
    m.ratedInputKw = ratedInputKw;
    m.ratedReactiveKvar = reactiveOf(ratedApparentKva, m.ratedInputKw);
    m.noLoadReactiveKvar =
        reactiveOf(sqrt3 * motor.ratedVoltage * motor.noLoadCurrent / 1000, m.noLoadPowerKw);
    if (m.noLoadReactiveKvar > m.ratedReactiveKvar) {
        gap.reason = kImpossible + "空载无功功率 " + formatFixed(m.noLoadReactiveKvar, 2) +
                     " kvar 大于额定无功功率 " + formatFixed(m.ratedReactiveKvar, 2) + " kvar（空载电流 " +
                     formatShortest(motor.noLoadCurrent) + " A，额定电流 " +
                     formatShortest(motor.ratedCurrent) + " A）";
        return std::nullopt;
    }
    m.reactiveEquivalent = settings.reactiveEquivalent;
    m.efficiencyTolerance = settings.efficiencyTolerance.value_or(defaultEfficiencyTolerance(m.ratedPowerKw));
    m.fixedLossKw = m.noLoadPowerKw + m.reactiveEquivalent * m.noLoadReactiveKvar;
    m.variableLossKw = m.loadLossKw + m.reactiveEquivalent * (m.ratedReactiveKvar - m.noLoadReactiveKvar);
    if (!(m.variableLossKw > 0)) {
        gap.reason = "空载电流与额定电流不相符：空载无功功率过大，综合损耗模型无定义";
        return std::nullopt;
    }
    setLoadRates(m);
    if (!figuresFinite(m)) {
        gap.reason = "电机参数超出计算范围";
        return std::nullopt;
    }
    return m;
}

} // namespace keln
