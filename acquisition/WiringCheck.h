#pragma once

#include "base/Samples.h"

#include <array>
#include <optional>
#include <string>

namespace keln {

// Signs of bad wiring, found from each channel's own current, voltage and active power
// while a run receives: a current clamp on backwards, a voltage lead not connected, a
// clamp on another phase than its voltage lead. Only the channels whose current
// transformers are connected count. A finding shows once it has held for a while of
// frame time, so single odd frames show nothing, and it clears once the wiring has been
// right for a shorter while, so a finding on the edge of a threshold does not flicker.
// Fixed storage: a run of days costs the same per frame as its first second.
class WiringCheck {
public:
    // A channel's voltage under this share of another connected channel's: its lead is
    // not connected.
    static constexpr double kMissingVoltageShare = 0.10;
    // A channel's own power factor |P| / (U·I) under the low one while the other
    // channels' are all over the normal one: its clamp sits on another phase.
    static constexpr double kLowPowerFactor = 0.3;
    static constexpr double kNormalPowerFactor = 0.6;
    // A channel carries current when its current is at least this share of the largest
    // connected channel's; below it, what it measures is the noise of an idle input.
    static constexpr double kCurrentShare = 0.10;
    // Frame time a finding must hold before it shows, and the time the wiring must be
    // right again before it goes.
    static constexpr double kShowAfterSeconds = 3.0;
    // A current unbalance (largest deviation from the mean of the three, in % of it) over
    // this while the voltages' is under the balanced one: the channel whose current lies
    // farthest below the mean has a clamp that is not closed (or a loose connection).
    // Needs all three channels connected.
    static constexpr double kClampUnbalancePercent = 50.0;
    static constexpr double kBalancedVoltagePercent = 2.0;
    static constexpr double kClearAfterSeconds = 1.0;

    // A new run: nothing shown, nothing pending.
    void reset();

    // One frame: the nine channel values (scaled as recorded), which channels' current
    // transformers are connected (red, blue, yellow: channels 1 to 3), and the frame's
    // elapsed time on the run's clock.
    void addFrame(const RawFrame& values, const std::array<bool, 3>& connected, double elapsedSeconds);

    // The findings shown, joined with "；"; empty when the wiring looks right.
    std::string text() const;

private:
    // One possible finding: shown or not, and since when its frames disagree with that.
    struct Finding {
        bool shown = false;
        std::optional<double> changingSince;
        void update(bool holds, double elapsedSeconds);
    };
    // Reversed clamps of channels 1 to 3, all clamps reversed, voltage leads 1 to 3,
    // clamps on other phases 1 to 3, clamps not closed 1 to 3: the order the text lists
    // them in.
    static constexpr int kAllReversed = 3, kFirstVoltage = 4, kFirstPhase = 7, kFirstOpenClamp = 10,
                         kFindingCount = 13;
    std::array<Finding, kFindingCount> m_findings{};
};

} // namespace keln
