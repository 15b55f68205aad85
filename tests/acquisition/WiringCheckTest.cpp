/*
 * Checks the wiring check as it is fed frames over time: which finding text each fault gives, how
 * long a fault must hold before the text shows it, and how long it must be gone before it clears.
 * Each case either drives the simulated instrument with a fault or repeats one fixed frame, and
 * its connected mask can leave channels out. Findings in the same text are joined with a
 * full-width semicolon, in an order the expected strings fix.
 */
#include "acquisition/InstrumentSimulator.h"
#include "acquisition/WiringCheck.h"

#include <gtest/gtest.h>

#include <optional>

namespace keln {
namespace {

// Every channel is connected.
constexpr std::array<bool, 3> kAll{true, true, true};
// The finding when every connected channel's power is negative; a lone connected channel that is
// reversed gives it too.
const std::string kAllReversed = "电流钳可能全部接反（或电动机处于发电状态）";

// Eight frames a second: binary fractions, so the holds' edges fall exactly on frames.
constexpr double kFrameStep = 0.125;

TEST(WiringCheck, FindsEachFaultFromItsFrames) {
    struct Case {
        const char* what;
        LoadProfile profile;
        int reversedClamp, missingVoltage;
        bool swappedPhase;
        std::array<bool, 3> connected;
        std::string expected;
        // When set, this frame is fed at every moment in place of the simulated instrument's.
        std::optional<RawFrame> frame = std::nullopt; // instead of the simulated instrument's
    };
    constexpr LoadProfile kConstant = LoadProfile::Constant;
    // In the 73 % case the currents 10, 2 and 10 A have a mean of 7.33, and the farthest is 5.33
    // from it, which is 73 % of the mean. The currents 10, 5 and 10 A give 3.33 / 8.33 = 40 %,
    // below the 50 % threshold.
    const Case cases[] = {
        {"right wiring", kConstant, 0, 0, false, kAll, ""},
        {"right wiring, an uncoupled motor: every power factor low", LoadProfile::Idle, 0, 0, false, kAll,
         ""},
        {"clamp 2 reversed", kConstant, 2, 0, false, kAll, "第2路电流钳可能接反"},
        {"every power negative", LoadProfile::Generating, 0, 0, false, kAll, kAllReversed},
        {"voltage lead 1 missing", kConstant, 0, 1, false, kAll, "第1路电压线可能未接"},
        {"clamp 3 on another phase", kConstant, 0, 0, true, kAll, "第3路电流与电压可能不同相"},
        {"two faults together", kConstant, 1, 2, false, kAll, "第1路电流钳可能接反；第2路电压线可能未接"},
        {"reversed clamp of a channel not connected", kConstant, 2, 0, false, {true, false, true}, ""},
        {"missing voltage of a channel not connected", kConstant, 0, 3, false, {true, true, false}, ""},
        {"a phase-swapped clamp beside one other",
         kConstant,
         0,
         0,
         true,
         {false, true, true},
         "第3路电流与电压可能不同相"},
        {"one channel alone, reversed: all there is",
         kConstant,
         1,
         0,
         false,
         {true, false, false},
         kAllReversed},
        {"one channel alone: no other voltage to compare with",
         kConstant,
         0,
         1,
         false,
         {true, false, false},
         ""},
        {"two of three reversed", kConstant, 0, 0, false, kAll, "第1路电流钳可能接反；第2路电流钳可能接反",
         RawFrame{-10, 220, -1.8f, -10, 220, -1.8f, -10, 220, 1.8f}},
        {"two reversed, one of them also on another phase", kConstant, 0, 0, false, kAll,
         "第1路电流钳可能接反；第2路电流钳可能接反；第1路电流与电压可能不同相",
         RawFrame{-10, 220, -0.2f, -10, 220, -1.8f, -10, 220, 1.8f}},
        {"two low power factors: neither has normal others", kConstant, 0, 0, false, kAll, "",
         RawFrame{-10, 220, 0.2f, -10, 220, 0.2f, -10, 220, 1.8f}},
        {"the longest text: two leads missing beside a reversed clamp", kConstant, 0, 0, false, kAll,
         kAllReversed + "；第1路电压线可能未接；第2路电压线可能未接",
         RawFrame{-10, 0, 0, -10, 5, 0.01f, 10, 220, -1.8f}},
        // Not a reversed one; beside balanced voltages it is a clamp not closed.
        {"a clamp that carries no current is not a reversed one", kConstant, 0, 0, false, kAll,
         "第3路电流钳可能未夹好（电流不平衡度超过 50 %）",
         RawFrame{-10, 220, 1.8f, -10, 220, 1.8f, -0.5f, 220, -0.05f}},
        {"clamp 2 not closed: a current unbalance of 73 % with balanced voltages", kConstant, 0, 0, false,
         kAll, "第2路电流钳可能未夹好（电流不平衡度超过 50 %）",
         RawFrame{-10, 220, 1.8f, -2, 221, 0.36f, -10, 219, 1.8f}},
        {"a current unbalance of 40 %: under the threshold", kConstant, 0, 0, false, kAll, "",
         RawFrame{-10, 220, 1.8f, -5, 220, 0.9f, -10, 220, 1.8f}},
        {"currents out of balance beside unbalanced voltages: the supply, not a clamp", kConstant, 0, 0,
         false, kAll, "", RawFrame{-10, 230, 1.8f, -2, 180, 0.3f, -10, 230, 1.8f}},
        {"a clamp not closed, but a channel not connected: the unbalance needs three",
         kConstant,
         0,
         0,
         false,
         {true, true, false},
         "",
         RawFrame{-10, 220, 1.8f, -2, 220, 0.36f, 0, 0, 0}},
        {"motor stopped", kConstant, 0, 0, false, kAll, "", RawFrame{0, 220, 0, 0, 220, 0, 0, 220, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulationOptions options;
        options.profile = c.profile;
        options.reversedClamp = c.reversedClamp;
        options.missingVoltage = c.missingVoltage;
        options.swappedPhase = c.swappedPhase;
        options.noise = 0.01f;
        InstrumentSimulator instrument(options);
        WiringCheck check;
        // From 0 to 4 s inclusive this feeds 33 frames, more than the 3 s a finding must hold
        // before it shows.
        for (double t = 0; t <= 4; t += kFrameStep)
            check.addFrame(c.frame ? *c.frame : instrument.frameAt(t), c.connected, t);
        EXPECT_EQ(check.text(), c.expected);
    }
}

TEST(WiringCheck, AFindingShowsAfterThreeSecondsAndClearsAfterOne) {
    SimulationOptions options;
    const RawFrame right = InstrumentSimulator(options).frameAt(0);
    options.reversedClamp = 2;
    const RawFrame reversed = InstrumentSimulator(options).frameAt(0);
    const std::string finding = "第2路电流钳可能接反";
    WiringCheck check;
    double t = 100; // the run's clock need not start at 0
    auto feed = [&](const RawFrame& frame, int frames) {
        for (int i = 0; i < frames; ++i, t += kFrameStep)
            check.addFrame(frame, kAll, t);
    };

    // These 24 frames run from t = 100 to 102.875, which is 2.875 s, one frame short of the hold.
    feed(reversed, 24);
    EXPECT_EQ(check.text(), "") << "held for 2.875 s";
    feed(right, 1); // the fault goes away for one frame: its 3 s start again
    feed(reversed, 24);
    EXPECT_EQ(check.text(), "");
    // The reversed frames restarted at 103.125, so this 25th one, at 106.125, completes 3 s.
    feed(reversed, 1);
    EXPECT_EQ(check.text(), finding) << "held for 3 s";

    // Eight right frames span 0.875 s from the first to the last, short of the 1 s needed to clear
    // the finding.
    feed(right, 8);
    EXPECT_EQ(check.text(), finding) << "right for 0.875 s";
    feed(reversed, 1); // back: its clearing starts again
    feed(right, 8);
    EXPECT_EQ(check.text(), finding);
    feed(right, 1);
    EXPECT_EQ(check.text(), "") << "right for 1 s";

    // 29 frames pass the 3 s hold, so the finding shows before the reset.
    feed(reversed, 29);
    EXPECT_EQ(check.text(), finding);
    // reset drops both the shown finding and the time the fault has been held, so the next frames
    // start the hold from nothing.
    check.reset();
    EXPECT_EQ(check.text(), "");
    feed(reversed, 24);
    EXPECT_EQ(check.text(), "") << "a new run waits its 3 s again";
}

} // namespace
} // namespace keln
