#include "acquisition/WiringCheck.h"

#include "acquisition/SampleSupply.h"

#include <algorithm>
#include <cmath>

namespace keln {

void WiringCheck::reset() { m_findings.fill(Finding{}); }

void WiringCheck::Finding::update(bool holds, double elapsedSeconds) {
    if (holds == shown) {
        changingSince.reset();
        return;
    }
    if (!changingSince) changingSince = elapsedSeconds;
    if (elapsedSeconds - *changingSince >= (shown ? kClearAfterSeconds : kShowAfterSeconds)) {
        shown = holds;
        changingSince.reset();
    }
}

void WiringCheck::addFrame(const RawFrame& values, const std::array<bool, 3>& connected, double elapsedSeconds) {
    auto current = [&](int c) { return std::fabs(static_cast<double>(values[3 * c])); };
    auto voltage = [&](int c) { return std::fabs(static_cast<double>(values[3 * c + 1])); };
    auto power = [&](int c) { return static_cast<double>(values[3 * c + 2]); };

    double largestCurrent = 0;
    for (int c = 0; c < 3; ++c)
        if (connected[c]) largestCurrent = std::max(largestCurrent, current(c));

    // Channels whose voltage lead is missing say nothing about their clamps; they are
    // left out of the power comparisons, on both sides. With a single connected channel
    // there is no other voltage to measure against, so no lead counts as missing.
    std::array<bool, 3> noVoltage{}, measuring{};
    std::array<double, 3> powerFactor{};
    for (int c = 0; c < 3; ++c) {
        if (!connected[c] || largestCurrent <= 0 || current(c) < kCurrentShare * largestCurrent) continue;
        double largestOtherVoltage = 0;
        for (int o = 0; o < 3; ++o)
            if (o != c && connected[o]) largestOtherVoltage = std::max(largestOtherVoltage, voltage(o));
        noVoltage[c] = voltage(c) < kMissingVoltageShare * largestOtherVoltage;
        measuring[c] = !noVoltage[c];
        const double apparent = voltage(c) * current(c) / 1000;
        powerFactor[c] = apparent > 0 ? std::fabs(power(c)) / apparent : 0;
    }

    // The power comparisons need another measuring channel; with one alone only "all
    // reversed" can be told (its one clamp, or a generating motor).
    bool anyMeasuring = false, allNegative = true;
    for (int c = 0; c < 3; ++c) {
        if (!measuring[c]) continue;
        anyMeasuring = true;
        allNegative = allNegative && power(c) < 0;
    }
    for (int c = 0; c < 3; ++c) {
        bool otherPositive = false, othersNormal = true, anyOther = false;
        for (int o = 0; o < 3; ++o) {
            if (o == c || !measuring[o]) continue;
            anyOther = true;
            otherPositive = otherPositive || power(o) > 0;
            othersNormal = othersNormal && powerFactor[o] > kNormalPowerFactor;
        }
        // A negative channel beside a positive one: the motor draws power, so this
        // clamp is the one on backwards (two of three reversed show both).
        m_findings[c].update(measuring[c] && power(c) < 0 && otherPositive, elapsedSeconds);
        m_findings[kFirstVoltage + c].update(noVoltage[c], elapsedSeconds);
        m_findings[kFirstPhase + c].update(
            measuring[c] && anyOther && othersNormal && powerFactor[c] < kLowPowerFactor, elapsedSeconds);
    }
    m_findings[kAllReversed].update(anyMeasuring && allNegative, elapsedSeconds);

    // A clamp not closed: the currents far out of balance while the voltages are not.
    int openClamp = -1;
    if (connected[0] && connected[1] && connected[2]) {
        const SampleSupply supply = sampleSupplyOf(values, connected);
        if (supply.currentUnbalance && *supply.currentUnbalance > kClampUnbalancePercent &&
            supply.voltageUnbalance && *supply.voltageUnbalance < kBalancedVoltagePercent) {
            openClamp = 0;
            for (int c = 1; c < 3; ++c)
                if (current(c) < current(openClamp)) openClamp = c;
        }
    }
    for (int c = 0; c < 3; ++c)
        m_findings[kFirstOpenClamp + c].update(openClamp == c, elapsedSeconds);
}

std::string WiringCheck::text() const {
    std::string text;
    for (int k = 0; k < kFindingCount; ++k) {
        if (!m_findings[k].shown) continue;
        if (!text.empty()) text += "；";
        const int first = k < kAllReversed      ? 0
                          : k < kFirstPhase     ? kFirstVoltage
                          : k < kFirstOpenClamp ? kFirstPhase
                                                : kFirstOpenClamp;
        const std::string channel = "第" + std::to_string(k - first + 1) + "路";
        if (k < kAllReversed)
            text += channel + "电流钳可能接反";
        else if (k == kAllReversed)
            text += "电流钳可能全部接反（或电动机处于发电状态）";
        else if (k < kFirstPhase)
            text += channel + "电压线可能未接";
        else if (k < kFirstOpenClamp)
            text += channel + "电流与电压可能不同相";
        else
            text += channel + "电流钳可能未夹好（电流不平衡度超过 50 %）";
    }
    return text;
}

} // namespace keln
