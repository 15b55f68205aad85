#include "survey/ComparisonChart.h"

#include "base/NumberText.h"
#include "curves/ChartText.h"

#include <algorithm>
#include <cmath>

namespace keln {
namespace {

constexpr Color rgb(unsigned r, unsigned g, unsigned b) {
    return r | (g << 8) | (b << 16);
}
constexpr Color kBeforeFill = rgb(150, 175, 220);
constexpr Color kAfterLine = rgb(200, 0, 0);
constexpr Color kAxisColor = rgb(90, 90, 90);
constexpr double kLargestLoadRate = 1.2;

std::string orDash(const std::string& text) {
    return text.empty() ? "—" : text;
}

// Shares of the running time by bin, or nothing where the recording has none.
std::optional<std::array<double, kLoadRateBins + 1>> binShares(const EconomicVerdict& v) {
    if (!v.ok || !v.motor || v.recording.running == 0) return std::nullopt;
    std::array<double, kLoadRateBins + 1> shares{};
    for (int b = 0; b <= kLoadRateBins; ++b)
        shares[static_cast<std::size_t>(b)] =
            static_cast<double>(v.recording.loadRateBins[static_cast<std::size_t>(b)]) / v.recording.running;
    return shares;
}

std::string whyNoBars(const EconomicVerdict& v) {
    if (!v.ok) return v.error;
    if (!v.motor) return v.noVerdictReason.empty() ? "缺少电机参数" : v.noVerdictReason;
    return "记录中电动机没有运行";
}

} // namespace

std::vector<ComparisonRow> comparisonRows(const EconomicVerdict& before, const EconomicVerdict& after,
                                          const RecordingComparison& c) {
    std::vector<ComparisonRow> rows;
    auto add = [&](std::string name, auto text) {
        rows.push_back({std::move(name), orDash(text(c.before, before)), orDash(text(c.after, after))});
    };
    auto number = [](std::optional<double> OperationFigures::*member, int decimals, const char* unit) {
        return [=](const OperationFigures& f, const EconomicVerdict&) {
            const std::optional<double>& value = f.*member;
            return value && std::isfinite(*value) ? withUnit(formatFixed(*value, decimals), unit)
                                                  : std::string();
        };
    };
    add("评价", [](const OperationFigures&, const EconomicVerdict& v) {
        return !v.ok ? "无法评价" : v.zone ? std::string(loadZoneName(*v.zone)) : std::string("无结论");
    });
    add("平均输入功率", number(&OperationFigures::meanInputKw, 3, "kW"));
    add("每运行小时用电量", number(&OperationFigures::energyPerRunningHourKwh, 3, "kWh"));
    add("平均负载率", [](const OperationFigures& f, const EconomicVerdict&) {
        return f.meanLoadRate ? loadRateText(*f.meanLoadRate) : std::string();
    });
    add("加权平均效率", [](const OperationFigures& f, const EconomicVerdict&) {
        return f.efficiency ? percentText(*f.efficiency) : std::string();
    });
    for (const LoadZone zone :
         {LoadZone::Economic, LoadZone::General, LoadZone::NonEconomic, LoadZone::Overload})
        add(std::string(loadZoneName(zone)) + "（占运行时间）",
            [zone](const OperationFigures& f, const EconomicVerdict&) {
                return f.zoneShares ? percentText((*f.zoneShares)[static_cast<std::size_t>(zone)])
                                    : std::string();
            });
    add("年用电量", number(&OperationFigures::yearlyEnergyKwh, 0, "kWh"));
    add("年电费", number(&OperationFigures::yearlyEnergyCost, 2, "元"));
    add("说明", [](const OperationFigures&, const EconomicVerdict& v) {
        return !v.ok ? v.error : v.noVerdictReason;
    });
    return rows;
}

std::string comparisonSavingLine(const RecordingComparison& c, const EconomicSettings& s) {
    if (!c.yearlySavingKwh || !c.yearlySavingYuan || !std::isfinite(*c.yearlySavingYuan))
        return "两个记录都能评价时才能算出年节约。";
    const std::string basis = "（按两个记录的平均输入功率之差，年运行 " + formatExact(s.hoursPerYear) +
                              " h，电价 " + formatExact(s.pricePerKwh) + " 元/kWh）";
    return "年节约电量 " + formatFixed(*c.yearlySavingKwh, 0) + " kWh，年节约电费 " +
           formatFixed(*c.yearlySavingYuan, 2) + " 元" + basis;
}

void drawLoadRateComparison(DrawingSurface& s, const EconomicVerdict& before, const EconomicVerdict& after,
                            double left, double top, double width, double height) {
    const double points = std::clamp(std::min(width / 55, height / 24) / 20, 6.5, 9.0);
    ChartText text(s, points);
    const double line = text.lineHeight();
    const double axisLeft = left + text.width("100") + line * 0.6;
    const double axisRight = left + width - line * 0.9;
    const double plotTop = top + line * 1.4;
    const double plotBottom = top + height - line * 3.6;
    if (plotBottom - plotTop < line * 3 || axisRight - axisLeft < line * 6) return;
    auto xOf = [&](double beta) { return axisLeft + (axisRight - axisLeft) * beta / kLargestLoadRate; };

    text.put("运行时间按负载率分布（占运行时间 %）", axisLeft, top, axisRight - axisLeft);
    const auto early = binShares(before), late = binShares(after);
    double largest = 0;
    for (const auto& shares : {early, late})
        if (shares)
            for (int b = 0; b < kLoadRateBins; ++b)
                largest = std::max(largest, (*shares)[static_cast<std::size_t>(b)] * 100);
    const double step = niceStep(std::max(largest, 1.0), 4);
    const double scaleTop = std::ceil(std::max(largest, 1.0) / step) * step;
    auto yOf = [&](double pct) { return plotBottom - (plotBottom - plotTop) * pct / scaleTop; };

    const int pen = s.penWidth();
    const PenStyle style = s.penStyle();
    s.setPenWidth(1);
    s.setPenStyle(PenStyle::Dotted);
    for (double pct = step; pct <= scaleTop + 1e-9; pct += step) {
        s.line(axisLeft, yOf(pct), axisRight, yOf(pct), kAxisColor);
        text.put(formatFixed(pct, pct < 1 ? 1 : 0), axisLeft - line * 0.3, yOf(pct) - line / 2,
                 axisLeft - left, 1);
    }
    s.setPenStyle(PenStyle::Solid);
    for (int b = 0; b < kLoadRateBins; ++b) {
        const double x1 = xOf(b * kLoadRateBinWidth), x2 = xOf((b + 1) * kLoadRateBinWidth);
        const double gap = (x2 - x1) * 0.12;
        if (early && (*early)[static_cast<std::size_t>(b)] > 0)
            s.fill(x1 + gap,
                   std::min(yOf((*early)[static_cast<std::size_t>(b)] * 100), plotBottom - s.pixelWidth()),
                   x2 - gap, plotBottom, kBeforeFill);
    }
    // The later recording's bars as outlines over the earlier one's.
    s.setPenWidth(2);
    for (int b = 0; b < kLoadRateBins; ++b) {
        const double x1 = xOf(b * kLoadRateBinWidth), x2 = xOf((b + 1) * kLoadRateBinWidth);
        const double gap = (x2 - x1) * 0.12;
        if (late && (*late)[static_cast<std::size_t>(b)] > 0)
            s.rectangle(x1 + gap, yOf((*late)[static_cast<std::size_t>(b)] * 100), x2 - gap, plotBottom,
                        kAfterLine);
    }
    s.setPenWidth(1);
    s.rectangle(axisLeft, plotTop, axisRight, plotBottom, kAxisColor);
    for (int tenth = 0; tenth <= 12; ++tenth) {
        const double x = xOf(tenth / 10.0);
        s.line(x, plotBottom, x, plotBottom + line * 0.25, kAxisColor);
        if (tenth % 2 == 0)
            text.put(formatFixed(tenth / 10.0, 1), x, plotBottom + line * 0.25, (axisRight - axisLeft) / 6.5,
                     0.5);
    }
    text.put("负载率 β（各自电机的）", axisRight, plotBottom + line * 1.2, (axisRight - axisLeft) / 2, 1);

    const double legendTop = plotBottom + line * 2.3;
    const double half = (axisRight - axisLeft) / 2;
    s.fill(axisLeft, legendTop + line * 0.2, axisLeft + line * 0.8, legendTop + line * 0.9, kBeforeFill);
    text.put("更换前" + (early ? std::string() : "：" + whyNoBars(before)), axisLeft + line, legendTop,
             half - line * 1.2);
    s.setPenWidth(2);
    s.rectangle(axisLeft + half, legendTop + line * 0.2, axisLeft + half + line * 0.8, legendTop + line * 0.9,
                kAfterLine);
    text.put("更换后" + (late ? std::string() : "：" + whyNoBars(after)), axisLeft + half + line, legendTop,
             half - line * 1.2);
    s.setPenWidth(pen);
    s.setPenStyle(style);
}

} // namespace keln
