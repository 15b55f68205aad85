#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "app/StateLoad.h"
#include "curves/EconomicChart.h"
#include "platform/RecordingSurface.h"
#include "report/EconomicFigures.h"
#include "support/EconomicFixture.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace keln {
namespace {

using Op = RecordingSurface::Op;

constexpr LoadZone kZones[] = {LoadZone::NonEconomic, LoadZone::General, LoadZone::Economic, LoadZone::Overload};

struct Loaded {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    std::filesystem::path path = dir / "run.KLN";

    explicit Loaded(const MotorParameters& motor = test::kEconomicMotor) {
        test::writeRecording(path, motor, test::economicSamples(), 36);
        state.recordingPath = pathToUtf8(path);
        std::string error;
        EXPECT_TRUE(loadIntoState(state, error)) << error;
    }
    EconomicVerdict verdict(const EconomicSettings& settings = {}) const {
        const std::optional<EconomicVerdict> v = economicVerdictOfLoad(state.loaded, settings);
        EXPECT_TRUE(v);
        return v.value_or(EconomicVerdict{});
    }
};

std::string valueOf(const std::vector<EconomicFigure>& figures, const std::string& name) {
    for (const EconomicFigure& f : figures)
        if (f.name == name) return f.value;
    return "(none)";
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The load tallies as it goes; the zones under other settings come from the load rates it
// kept, and agree with a fresh reading of the file under those settings.
TEST(EconomicChartTest, TheLoadsTallyGivesTheVerdictUnderAnySettings) {
    Loaded loaded;
    EconomicSettings compensated;
    compensated.reactiveEquivalent = 0.01;
    compensated.efficiencyTolerance = 0.4;
    compensated.hoursPerYear = 2000;
    std::vector<std::array<std::uint64_t, kLoadZoneCount>> zones;
    for (const EconomicSettings& settings : {EconomicSettings{}, compensated}) {
        const EconomicVerdict fromLoad = loaded.verdict(settings);
        RecordingReader reader;
        ASSERT_TRUE(reader.open(loaded.path));
        const EconomicVerdict read = evaluateRecordingEconomics(reader, settings);
        ASSERT_TRUE(fromLoad.motor && read.motor);
        EXPECT_EQ(fromLoad.recording.zoneSamples, read.recording.zoneSamples);
        EXPECT_EQ(fromLoad.recording.loadRateBins, read.recording.loadRateBins);
        EXPECT_EQ(fromLoad.zone, read.zone);
        EXPECT_EQ(fromLoad.settings, read.settings);
        EXPECT_DOUBLE_EQ(fromLoad.motor->comprehensiveEconomicLoadRate, read.motor->comprehensiveEconomicLoadRate);
        EXPECT_DOUBLE_EQ(fromLoad.recording.yearlyLossKwh, read.recording.yearlyLossKwh);
        zones.push_back(fromLoad.recording.zoneSamples);
    }
    // A compensated plant draws the economic zone lower (0.62 and 0.72 are economic there),
    // a looser tolerance the general one (0.32 is general).
    EXPECT_EQ(zones[0], (std::array<std::uint64_t, kLoadZoneCount>{1, 2, 3, 1}));
    EXPECT_EQ(zones[1], (std::array<std::uint64_t, kLoadZoneCount>{0, 1, 5, 1}));
    // The state's tally stays as the load left it.
    EXPECT_EQ(loaded.verdict().recording.zoneSamples, zones[0]);
}

TEST(EconomicChartTest, FiguresAndPictureOfARecording) {
    Loaded loaded;
    const EconomicVerdict v = loaded.verdict();
    const std::vector<EconomicFigure> figures = economicFigures(v);
    EXPECT_EQ(valueOf(figures, "运行区"), "经济运行区");
    EXPECT_EQ(valueOf(figures, "综合经济负载率 β_JJ"), "0.885");
    EXPECT_EQ(valueOf(figures, "额定综合效率 ηc(1)"), "81.933 %");
    EXPECT_EQ(valueOf(figures, "经济运行区"), "0.784 ≤ β ≤ 1");
    EXPECT_EQ(valueOf(figures, "经济运行区（占运行时间）"), "42.86 %");
    EXPECT_EQ(valueOf(figures, "非经济运行区（占运行时间）"), "14.29 %");
    EXPECT_EQ(valueOf(figures, "电动机运行"), "70.00 %");
    EXPECT_EQ(valueOf(figures, "无功经济当量 K_Q"), "0.1 kW/kvar");
    EXPECT_EQ(economicVerdictLine(v).rfind("经济运行区（平均输入功率时的负载率 0.", 0), 0u) << economicVerdictLine(v);

    RecordingSurface s(9000, 6000);
    drawEconomicChart(s, v, 0, 0, s.width(), s.height());
    // The zones in their colours, each from its edge: the curve's plot is the first fill of each.
    auto firstFill = [&s](Color color) -> const Op* {
        for (const Op& op : s.ops())
            if (op.kind == Op::Kind::Fill && op.color == color) return &op;
        return nullptr;
    };
    const Op* nonEconomic = firstFill(loadZoneColor(LoadZone::NonEconomic));
    const Op* economic = firstFill(loadZoneColor(LoadZone::Economic));
    const Op* overload = firstFill(loadZoneColor(LoadZone::Overload));
    ASSERT_TRUE(nonEconomic && economic && overload);
    const double left = nonEconomic->x1, right = overload->x2;
    auto xOf = [&](double beta) { return left + (right - left) * beta / 1.2; };
    EXPECT_NEAR(economic->x1, xOf(v.motor->economicLowerLoadRate), 1e-6);
    EXPECT_NEAR(economic->x2, xOf(1), 1e-6);
    EXPECT_NEAR(nonEconomic->x2, xOf(v.motor->generalLowerLoadRate), 1e-6);
    // A bar for each 5 % bin that holds running time, all of one height here (one sample each).
    std::vector<const Op*> bars;
    for (const Op& op : s.ops()) {
        const bool zoneColour = std::any_of(std::begin(kZones), std::end(kZones),
                                            [&](LoadZone z) { return loadZoneColor(z) == op.color; });
        if (op.kind == Op::Kind::Fill && !zoneColour) bars.push_back(&op);
    }
    ASSERT_EQ(bars.size(), 7u);
    const int bins[] = {6, 12, 14, 17, 18, 19, 22};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_NEAR((bars[i]->x1 + bars[i]->x2) / 2, xOf((bins[i] + 0.5) * 0.05), 1e-6) << i;
        EXPECT_NEAR(bars[i]->y1, bars[0]->y1, 1e-9);
        EXPECT_NEAR(bars[i]->y2, bars[0]->y2, 1e-9);
    }
    const std::vector<std::string> texts = s.texts();
    for (const char* part : {"β_JJ 0.885", "平均负载率 0.", "经济运行区 42.9 %", "过载 14.3 %", "负载率 β"})
        EXPECT_TRUE(contains(texts, part)) << part;
    // The curve lies within the area.
    int curveLines = 0;
    for (const Op& op : s.ops())
        if (op.kind == Op::Kind::Line && op.penWidth == 2 && op.x1 >= left && op.x2 <= right + 1e-6 &&
            op.y1 >= 0 && op.y2 <= s.height())
            ++curveLines;
    EXPECT_GT(curveLines, 100);
}

// Without the motor data: no verdict, the missing values named, the picture says why,
// and no figure is a NaN.
TEST(EconomicChartTest, MissingMotorDataIsNamedAndNoFigureIsNaN) {
    MotorParameters incomplete = test::kEconomicMotor;
    incomplete.ratedCurrent = 0;
    incomplete.noLoadCurrent = 0;
    Loaded loaded(incomplete);
    const EconomicVerdict v = loaded.verdict();
    ASSERT_FALSE(v.zone);
    const std::vector<EconomicFigure> figures = economicFigures(v);
    EXPECT_EQ(valueOf(figures, "运行区"), "无评价");
    EXPECT_EQ(valueOf(figures, "缺少的电机参数"), "额定电流、空载电流");
    EXPECT_EQ(valueOf(figures, "综合经济负载率 β_JJ"), "(none)");
    for (const EconomicFigure& f : figures)
        for (const char* bad : {"nan", "NaN", "inf"})
            EXPECT_EQ((f.name + f.value).find(bad), std::string::npos) << f.name << " " << f.value;

    RecordingSurface s(6000, 4000);
    drawEconomicChart(s, v, 0, 0, s.width(), s.height());
    EXPECT_TRUE(contains(s.texts(), "缺少电机参数：额定电流、空载电流"));
    for (const Op& op : s.ops())
        EXPECT_NE(op.kind, Op::Kind::Fill);
}

// On the printed page a long reason wraps below its name in the table's own font, never
// shrunk below it and never beyond the column.
TEST(EconomicChartTest, ALongReasonWrapsInItsColumnAtTheTablesFont) {
    Loaded loaded(MotorParameters{});
    const std::vector<EconomicFigure> figures = economicFigures(loaded.verdict());
    const std::string reason = valueOf(figures, "缺少的电机参数");
    ASSERT_NE(reason.find("额定电压"), std::string::npos) << reason;

    RecordingSurface page(11000, 15000);
    page.setFontSize(9);
    const double columnWidth = (11000 - page.textWidth("中") * 2) / 2;
    drawEconomicFigures(page, figures, 0, 0, 11000, 2);
    // The lines after the figure's name, all at the one place of its wrapped lines.
    std::string printed;
    int reasonLines = 0;
    bool inReason = false;
    double reasonX = -1;
    for (const Op& op : page.ops()) {
        if (op.kind != Op::Kind::Text) continue;
        EXPECT_EQ(op.fontSize, 9) << op.text;
        RecordingSurface metrics;
        metrics.setFontSize(op.fontSize);
        EXPECT_LE(op.x1 + metrics.textWidth(op.text), 11000 + 1) << op.text;
        if (op.text == "缺少的电机参数") {
            inReason = true;
            continue;
        }
        if (!inReason) continue;
        if (reasonX < 0) reasonX = op.x1;
        if (op.x1 != reasonX) break;
        printed += op.text;
        ++reasonLines;
        EXPECT_LE(metrics.textWidth(op.text), columnWidth) << op.text;
    }
    EXPECT_GT(reasonLines, 1);
    EXPECT_EQ(printed, reason);
}

} // namespace
} // namespace keln
