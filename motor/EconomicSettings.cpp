#include "motor/EconomicSettings.h"

#include <cmath>

namespace keln {

double defaultEfficiencyTolerance(double ratedPowerKw) {
    return ratedPowerKw <= 150 ? 0.15 : 0.10;
}

std::string economicSettingsError(const EconomicSettings& s) {
    auto usable = [](double v) { return std::isfinite(v) && v >= 0; };
    // Upper bounds far beyond any real plant, which keep every figure worked from them
    // (yearly costs of the largest powers a recording holds) within a double.
    if (!usable(s.reactiveEquivalent) || s.reactiveEquivalent > kMaxReactiveEquivalent)
        return "无功经济当量 K_Q 应在 0 到 1 kW/kvar 之间。";
    // A year holds at most 8784 hours (366 days).
    if (!usable(s.hoursPerYear) || s.hoursPerYear > 8784) return "年运行小时数应在 0 到 8784 之间。";
    if (!usable(s.pricePerKwh) || s.pricePerKwh > kMaxPricePerKwh)
        return "电价应在 0 到 1000000 元/kWh 之间。";
    if (s.efficiencyTolerance && !(usable(*s.efficiencyTolerance) && *s.efficiencyTolerance < 1))
        return "效率容差应在 0 到 1 之间（不含 1）。";
    if (s.motorPriceYuan && !(usable(*s.motorPriceYuan) && *s.motorPriceYuan <= kMaxMotorPriceYuan))
        return "新电机价格应在 0 到 1000000000 元之间。";
    return supplyLimitsError(s.supply);
}

} // namespace keln
