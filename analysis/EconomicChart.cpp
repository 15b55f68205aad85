#include "analysis/EconomicChart.h"

#include "app/NumberText.h"
#include "platform/DrawingSurface.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace keln {

namespace {

constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

constexpr double kLargestLoadRate = 1.2;
constexpr Color kCurveColor = rgb(0, 0, 170);
constexpr Color kBarColor = rgb(70, 110, 180);
constexpr Color kEconomicMark = rgb(0, 110, 0);
constexpr Color kMeanMark = rgb(200, 0, 0);
constexpr Color kAxisColor = rgb(90, 90, 90);
constexpr Color kHeadingColor = rgb(0, 0, 128);

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "、") + name;
    return text;
}

std::string withUnit(const std::string& number, const char* unit) {
    if (number.empty()) return {};
    return *unit ? number + " " + unit : number;
}

std::string percent(double fraction, int decimals = 2) { return withUnit(formatFixed(fraction * 100, decimals), "%"); }

std::string loadRate(double value) { return formatFixed(value, 3); }

} // namespace

std::string economicVerdictLine(const EconomicVerdict& v) {
    if (!v.ok) return "无法评价：" + v.error;
    if (!v.zone) return "无评价：" + v.noVerdictReason;
    return std::string(loadZoneName(*v.zone)) + "（平均输入功率时的负载率 " +
           loadRate(v.recording.loadRateAtMeanInput.value_or(0)) + "）";
}

std::vector<EconomicFigure> economicFigures(const EconomicVerdict& v) {
    std::vector<EconomicFigure> rows;
    auto heading = [&rows](std::string name) { rows.push_back({std::move(name), {}}); };
    auto figure = [&rows](std::string name, std::string value) {
        if (!value.empty()) rows.push_back({std::move(name), std::move(value)});
    };
    const EconomicSettings& s = v.settings;
    const RecordingEconomics& r = v.recording;

    heading("评价结果");
    if (!v.ok) {
        figure("原因", v.error);
        return rows;
    }
    figure("运行区", v.zone ? loadZoneName(*v.zone) : "无评价");
    if (v.zone && r.loadRateAtMeanInput) figure("平均输入功率时的负载率", loadRate(*r.loadRateAtMeanInput));
    if (!v.zone) figure("原因", v.noVerdictReason);
    if (!v.gap.missingData.empty()) figure("缺少的电机参数", joined(v.gap.missingData));

    heading("评价设置");
    figure("无功经济当量 K_Q", withUnit(formatExact(s.reactiveEquivalent), "kW/kvar"));
    figure("年运行小时数", withUnit(formatExact(s.hoursPerYear), "h"));
    figure("电价", withUnit(formatExact(s.pricePerKwh), "元/kWh"));
    figure("效率容差", s.efficiencyTolerance ? formatExact(*s.efficiencyTolerance) + " ×(1−ηn)" : "按额定功率");

    const std::optional<MotorEconomics>& m = v.motor;
    if (m) {
        heading("电动机");
        figure("额定功率 Pn", withUnit(formatFixed(m->ratedPowerKw, 3), "kW"));
        figure("额定效率 ηn", percent(m->ratedEfficiency));
        figure("空载功率 P0", withUnit(formatFixed(m->noLoadPowerKw, 3), "kW"));
        figure("有功经济负载率 β_P", loadRate(m->activeEconomicLoadRate));
        figure("β_P 时的效率", percent(m->efficiencyAtActiveEconomic, 3));
        figure("额定无功功率 Qn", withUnit(formatFixed(m->ratedReactiveKvar, 3), "kvar"));
        figure("空载无功功率 Q0", withUnit(formatFixed(m->noLoadReactiveKvar, 3), "kvar"));
        figure("综合经济负载率 β_JJ", loadRate(m->comprehensiveEconomicLoadRate));
        figure("额定综合效率 ηc(1)", percent(m->ratedComprehensiveEfficiency, 3));
        figure(loadZoneName(LoadZone::Economic), loadRate(m->economicLowerLoadRate) + " ≤ β ≤ 1");
        figure(loadZoneName(LoadZone::General),
               loadRate(m->generalLowerLoadRate) + " ≤ β < " + loadRate(m->economicLowerLoadRate));
        figure(loadZoneName(LoadZone::NonEconomic), "β < " + loadRate(m->generalLowerLoadRate));
        figure(loadZoneName(LoadZone::Overload), "β > 1");
    }

    heading("记录");
    figure("样本数", std::to_string(r.samples));
    figure("记录时长", withUnit(formatFixed(r.durationSeconds, 0), "s"));
    // Shares and running figures mean something only where the motor's zones are known.
    if (m) {
        figure("电动机运行", percent(r.shareOfSamples(r.running)));
        figure("低于空载功率", percent(r.shareOfSamples(r.belowNoLoad)));
        figure("发电状态", percent(r.shareOfSamples(r.generating)));
        if (r.notDerived > 0) figure("无法计算的样本", percent(r.shareOfSamples(r.notDerived)));
        if (r.running > 0) {
            for (LoadZone zone : {LoadZone::Economic, LoadZone::General, LoadZone::NonEconomic, LoadZone::Overload})
                figure(std::string(loadZoneName(zone)) + "（占运行时间）", percent(r.zoneShare(zone)));
        }
        if (r.meanRunningInputKw) figure("运行时平均输入功率", withUnit(formatFixed(*r.meanRunningInputKw, 3), "kW"));
        if (r.weightedEfficiency) figure("加权平均效率", percent(*r.weightedEfficiency));
    }
    figure("有功电量", withUnit(formatFixed(r.activeEnergyKwh, 3), "kWh"));
    figure("无功电量", withUnit(formatFixed(r.reactiveEnergyKvarh, 3), "kvarh"));
    if (m) {
        figure("输出电量", withUnit(formatFixed(r.outputEnergyKwh, 3), "kWh"));
        figure("损耗电量", withUnit(formatFixed(r.lossEnergyKwh, 3), "kWh"));
    }

    heading("全年（按记录的平均功率）");
    figure("年用电量", withUnit(formatFixed(r.yearlyEnergyKwh, 0), "kWh"));
    figure("年电费", withUnit(formatFixed(r.yearlyEnergyCost, 2), "元"));
    if (m) {
        figure("年损耗电量", withUnit(formatFixed(r.yearlyLossKwh, 0), "kWh"));
        figure("年损耗电费", withUnit(formatFixed(r.yearlyLossCost, 2), "元"));
    }
    return rows;
}

Color loadZoneColor(LoadZone zone) {
    switch (zone) {
    case LoadZone::NonEconomic:
        return rgb(250, 205, 205);
    case LoadZone::General:
        return rgb(250, 238, 180);
    case LoadZone::Economic:
        return rgb(200, 238, 200);
    case LoadZone::Overload:
        return rgb(222, 212, 240);
    }
    return kWhite;
}

namespace {

// A step of 1, 2 or 5 times a power of ten, about span / parts.
double niceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

// Texts kept within their room: a smaller font where the chart is small, down to a size
// that still reads; the surface's font size is left as it was.
class ChartText {
public:
    ChartText(DrawingSurface& s, double points) : m_s(s), m_points(points) {}
    double width(const std::string& text) {
        m_s.setFontSize(m_points);
        return m_s.textWidth(text);
    }
    double lineHeight() {
        m_s.setFontSize(m_points);
        return m_s.lineHeight();
    }
    // At (x, y) as the top left corner; align 0 left, 0.5 centred, 1 right of x.
    void put(const std::string& text, double x, double y, double room, double align = 0, Color color = kBlack) {
        m_s.setFontSize(m_points);
        double w = m_s.textWidth(text);
        for (int i = 0; i < 20 && w > room && m_s.fontSize() > 4; ++i) {
            m_s.setFontSize(std::max(4.0, m_s.fontSize() * std::max(0.5, room / w * 0.98)));
            w = m_s.textWidth(text);
        }
        const Color old = m_s.foreColor();
        m_s.setForeColor(color);
        m_s.setPosition(x - align * std::min(w, room), y);
        m_s.print({text}, false);
        m_s.setForeColor(old);
        m_s.setFontSize(m_points);
    }

private:
    DrawingSurface& m_s;
    double m_points;
};

} // namespace

double drawEconomicFigures(DrawingSurface& s, const std::vector<EconomicFigure>& figures, double left, double top,
                           double width, int columns) {
    ChartText text(s, s.fontSize());
    const double line = text.lineHeight();
    const double gap = text.width("中") * 2;
    const double columnWidth = (width - gap * (columns - 1)) / columns;
    const std::size_t n = figures.size();
    std::size_t perColumn = (n + columns - 1) / static_cast<std::size_t>(columns);
    double foot = top;
    std::size_t first = 0;
    for (int c = 0; c < columns && first < n; ++c) {
        std::size_t end = std::min(n, first + perColumn);
        // A heading goes with its figures into the next column.
        if (end < n && end > first + 1 && figures[end - 1].value.empty()) --end;
        const double x = left + c * (columnWidth + gap);
        double y = top;
        for (std::size_t i = first; i < end; ++i, y += line) {
            const EconomicFigure& f = figures[i];
            if (f.value.empty()) {
                text.put(f.name, x, y, columnWidth, 0, kHeadingColor);
                continue;
            }
            const double nameRoom = std::min(text.width(f.name), columnWidth * 0.55);
            text.put(f.name, x + line * 0.5, y, nameRoom);
            text.put(f.value, x + columnWidth, y, columnWidth - nameRoom - line, 1);
        }
        foot = std::max(foot, y);
        first = end;
        if (c == 0) perColumn = (n - first + columns - 2) / static_cast<std::size_t>(std::max(1, columns - 1));
    }
    return foot;
}

namespace {

struct Band {
    LoadZone zone;
    double from, to; // load rates
};

std::array<Band, kLoadZoneCount> bandsOf(const MotorEconomics& m) {
    return {{{LoadZone::NonEconomic, 0, m.generalLowerLoadRate},
             {LoadZone::General, m.generalLowerLoadRate, m.economicLowerLoadRate},
             {LoadZone::Economic, m.economicLowerLoadRate, 1},
             {LoadZone::Overload, 1, kLargestLoadRate}}};
}

} // namespace

void drawEconomicChart(DrawingSurface& s, const EconomicVerdict& v, double left, double top, double width,
                       double height) {
    const double oldFont = s.fontSize();
    const int oldPen = s.penWidth();
    const PenStyle oldStyle = s.penStyle();
    const Color oldColor = s.foreColor();
    // A font that suits the area: small in a window's picture, larger on paper.
    const double points = std::clamp(std::min(width / 55, height / 28) / 20, 6.5, 9.0);
    ChartText text(s, points);
    const double line = text.lineHeight();
    const double right = left + width, bottom = top + height;

    if (!v.ok || !v.motor) {
        s.setPenWidth(1);
        s.rectangle(left, top, right, bottom, kAxisColor);
        const std::string why = v.ok ? v.noVerdictReason : v.error;
        text.put("无法绘制综合效率曲线", left + width / 2, top + height / 2 - line * 1.5, width - 2 * line, 0.5);
        text.put(why, left + width / 2, top + height / 2, width - 2 * line, 0.5, kMeanMark);
        s.setFontSize(oldFont);
        s.setPenWidth(oldPen);
        s.setForeColor(oldColor);
        return;
    }
    const MotorEconomics& m = *v.motor;
    const RecordingEconomics& r = v.recording;

    // Rows from the top: title, curve, title, bars, load-rate labels, axis name, legend.
    const double axisLeft = left + text.width("100.0") + line * 0.6;
    const double axisRight = right - line * 0.9;
    const double plotWidth = axisRight - axisLeft;
    const double upperTop = top + line * 1.2;
    const double rest = height - line * 6.6;
    const double upperBottom = upperTop + rest * 0.62;
    const double lowerTop = upperBottom + line * 1.4;
    const double lowerBottom = lowerTop + rest * 0.38;
    auto xOf = [&](double beta) { return axisLeft + plotWidth * beta / kLargestLoadRate; };

    // Zones behind both plots.
    for (const Band& band : bandsOf(m)) {
        if (band.to <= band.from) continue;
        for (const auto& [y1, y2] : {std::pair(upperTop, upperBottom), std::pair(lowerTop, lowerBottom)})
            s.fill(xOf(band.from), y1, xOf(band.to), y2, loadZoneColor(band.zone));
    }

    // The efficiency scale: from a little below the general zone's edge up to the best
    // comprehensive efficiency, with a free strip at the top for the zone names.
    // eta_c is highest at beta_JJ and falls away on both sides.
    const double best =
        m.comprehensiveEfficiencyAt(std::min(m.comprehensiveEconomicLoadRate, kLargestLoadRate)) * 100;
    const double edge = m.comprehensiveEfficiencyAt(m.generalLowerLoadRate) * 100;
    const double spread = std::max(best - edge, 1.0);
    const double step = niceStep(spread * 2.5, 4);
    const double lowest = std::max(0.0, std::floor((best - spread * 2.5) / step) * step);
    const double curveTop = upperTop + line * 1.6;
    auto yOf = [&](double pct) { return upperBottom - (upperBottom - curveTop) * (pct - lowest) / (best - lowest); };

    s.setPenWidth(1);
    s.setPenStyle(PenStyle::Dotted);
    for (double pct = lowest; pct <= best + 1e-9; pct += step) {
        s.line(axisLeft, yOf(pct), axisRight, yOf(pct), kAxisColor);
        text.put(formatFixed(pct, step < 1 ? 1 : 0), axisLeft - line * 0.3, yOf(pct) - line / 2, axisLeft - left, 1);
    }
    s.setPenStyle(PenStyle::Solid);
    text.put("综合效率 ηc（%）", axisLeft, top, plotWidth);
    for (const Band& band : bandsOf(m))
        if (band.to > band.from)
            text.put(loadZoneName(band.zone), (xOf(band.from) + xOf(band.to)) / 2, upperTop + line * 0.2,
                     xOf(band.to) - xOf(band.from) - line * 0.2, 0.5);

    // The curve, a point per device column; below the scale it is not drawn, and it enters
    // the plot where it crosses the scale's foot.
    s.setPenWidth(2);
    const int steps = std::max(50, static_cast<int>(plotWidth / s.pixelWidth()));
    double previousBeta = 0, previousPct = 0;
    for (int i = 1; i <= steps; ++i) {
        const double beta = kLargestLoadRate * i / steps;
        const double pct = m.comprehensiveEfficiencyAt(beta) * 100;
        if (pct >= lowest && i > 1) {
            double fromBeta = previousBeta, fromPct = previousPct;
            if (previousPct < lowest) {
                fromBeta = previousBeta + (beta - previousBeta) * (lowest - previousPct) / (pct - previousPct);
                fromPct = lowest;
            }
            s.line(xOf(fromBeta), yOf(fromPct), xOf(beta), yOf(pct), kCurveColor);
        }
        previousBeta = beta;
        previousPct = pct;
    }

    // The running time by load rate, 5 % to a bar.
    text.put("运行时间分布（占运行时间 %）", axisLeft, upperBottom + line * 0.3, plotWidth);
    if (r.running == 0) {
        text.put("记录中没有电动机运行的样本", axisLeft + plotWidth / 2, (lowerTop + lowerBottom - line) / 2, plotWidth,
                 0.5, kMeanMark);
    } else {
        double largest = 0;
        for (int b = 0; b < kLoadRateBins; ++b)
            largest = std::max(largest, static_cast<double>(r.loadRateBins[b]) / r.running * 100);
        const double barStep = niceStep(std::max(largest, 1.0), 2);
        const double barTop = std::ceil(largest / barStep) * barStep;
        auto yBar = [&](double pct) { return lowerBottom - (lowerBottom - lowerTop) * pct / barTop; };
        s.setPenStyle(PenStyle::Dotted);
        for (double pct = barStep; pct <= barTop + 1e-9; pct += barStep) {
            s.line(axisLeft, yBar(pct), axisRight, yBar(pct), kAxisColor);
            text.put(formatFixed(pct, 0), axisLeft - line * 0.3, yBar(pct) - line / 2, axisLeft - left, 1);
        }
        s.setPenStyle(PenStyle::Solid);
        for (int b = 0; b < kLoadRateBins; ++b) {
            if (r.loadRateBins[b] == 0) continue;
            const double pct = static_cast<double>(r.loadRateBins[b]) / r.running * 100;
            const double x1 = xOf(b * kLoadRateBinWidth), x2 = xOf((b + 1) * kLoadRateBinWidth);
            const double gap = (x2 - x1) * 0.12;
            // At least a hairline: a bin that holds anything shows.
            s.fill(x1 + gap, std::min(yBar(pct), lowerBottom - s.pixelWidth()), x2 - gap, lowerBottom, kBarColor);
        }
        const std::uint64_t above = r.loadRateBins[kLoadRateBins];
        if (above > 0)
            text.put("β > 1.2：" + percent(static_cast<double>(above) / r.running, 1), axisRight - line * 0.2,
                     lowerTop + line * 0.1, plotWidth / 2, 1, kMeanMark);
    }

    // beta_JJ and the load rate at the recording's mean input.
    s.setPenWidth(1);
    s.setPenStyle(PenStyle::Dotted);
    const double jj = m.comprehensiveEconomicLoadRate;
    if (jj <= kLargestLoadRate) {
        s.line(xOf(jj), upperTop, xOf(jj), upperBottom, kEconomicMark);
        text.put("β_JJ " + loadRate(jj), xOf(jj) + line * 0.2, upperBottom - line * 1.1, axisRight - xOf(jj),
                 0, kEconomicMark);
    }
    s.setPenStyle(PenStyle::Solid);
    if (r.loadRateAtMeanInput && *r.loadRateAtMeanInput <= kLargestLoadRate) {
        const double x = xOf(*r.loadRateAtMeanInput);
        s.setPenWidth(2);
        s.line(x, upperTop, x, lowerBottom, kMeanMark);
        s.setPenWidth(1);
        text.put("平均负载率 " + loadRate(*r.loadRateAtMeanInput), x - line * 0.2, upperBottom - line * 2.2,
                 x - axisLeft, 1, kMeanMark);
    }

    // Axes and the load-rate scale under both plots.
    s.setPenWidth(1);
    for (const auto& [y1, y2] : {std::pair(upperTop, upperBottom), std::pair(lowerTop, lowerBottom)})
        s.rectangle(axisLeft, y1, axisRight, y2, kAxisColor);
    for (int tenth = 0; tenth <= 12; ++tenth) {
        const double x = xOf(tenth / 10.0);
        s.line(x, lowerBottom, x, lowerBottom + line * 0.25, kAxisColor);
        if (tenth % 2 == 0)
            text.put(formatFixed(tenth / 10.0, 1), x, lowerBottom + line * 0.25, plotWidth / 6.5, 0.5);
    }
    text.put("负载率 β", axisRight, lowerBottom + line * 1.25, plotWidth / 3, 1);

    // Legend: the zones with their shares of the running time.
    double x = axisLeft;
    const double legendTop = lowerBottom + line * 2.4;
    const double entryWidth = plotWidth / kLoadZoneCount;
    for (LoadZone zone : {LoadZone::NonEconomic, LoadZone::General, LoadZone::Economic, LoadZone::Overload}) {
        s.fill(x, legendTop + line * 0.2, x + line * 0.8, legendTop + line * 0.9, loadZoneColor(zone));
        s.rectangle(x, legendTop + line * 0.2, x + line * 0.8, legendTop + line * 0.9, kAxisColor);
        std::string entry = loadZoneName(zone);
        if (r.running > 0) entry += " " + percent(r.zoneShare(zone), 1);
        text.put(entry, x + line, legendTop, entryWidth - line * 1.2);
        x += entryWidth;
    }

    s.setFontSize(oldFont);
    s.setPenWidth(oldPen);
    s.setPenStyle(oldStyle);
    s.setForeColor(oldColor);
}

} // namespace keln
