/*
 * Measures the figures between two cursor positions on a recording's curve. begin opens the
 * recording and sets up the span. step then calls readBlock until the span is done, a read fails
 * or the time budget passes, so a caller can spread the work over many calls. take folds each
 * sample into the running mean, minimum and maximum of the chosen curve, and into the active and
 * reactive energy of the span. measure runs all of this at once, cursorFiguresText formats the
 * result, and sampleAtX and cursorX convert between plot position and sample number.
 */
#include "analysis/CursorMeasurement.h"

#include "acquisition/SampleDerivation.h"
#include "curves/CurveGrid.h"
#include "curves/CurveTable.h"
#include "motor/MotorModel.h"
#include "motor/SupplyQuality.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keln {

// Maps a plot x position to a 1-based sample number, rounded to the nearest and clamped to
// 1..sampleCount. For example, half the plot width with 1000 samples gives 500, and an empty
// recording gives 1.
std::uint64_t sampleAtX(double xTwips, std::uint64_t sampleCount) {
    if (sampleCount == 0) return 1;
    const double k = std::nearbyint(xTwips * static_cast<double>(sampleCount) / kPlotWidth);
    if (!(k >= 1)) return 1; // also a NaN
    if (k >= static_cast<double>(sampleCount)) return sampleCount;
    return static_cast<std::uint64_t>(k);
}

// The inverse of sampleAtX: sample k sits at k / sampleCount of the plot width, and at 0 when
// there are no samples.
double cursorX(std::uint64_t k, std::uint64_t sampleCount) {
    return sampleCount == 0 ? 0 : kPlotWidth * static_cast<double>(k) / static_cast<double>(sampleCount);
}

CursorMeasurement::CursorMeasurement() = default;
CursorMeasurement::~CursorMeasurement() = default;

// Always returns false, so that begin can end with return fail(...).
bool CursorMeasurement::fail(std::string message) {
    m_error = std::move(message);
    m_reader.reset();
    return false;
}

// A and B may come in either order. cancel first drops any earlier measurement, and every figure
// is cleared before the recording is checked.
bool CursorMeasurement::begin(const std::filesystem::path& path, std::uint64_t a, std::uint64_t b,
                              int curve) {
    cancel();
    m_error.clear();
    m_done = false;
    m_figures = {};
    m_valueSum = 0;
    m_curve = std::clamp(curve, 0, kCurveCount - 1);
    m_reader = std::make_unique<RecordingReader>();
    if (!m_reader->open(path)) return fail(m_reader->error());
    const std::uint64_t n = m_reader->sampleCount();
    m_figures.first = std::min(a, b);
    m_figures.last = std::max(a, b);
    if (m_figures.first < 1 || m_figures.last > n ||
        m_reader->completeness() == RecordingCompleteness::Damaged)
        return fail("记录文件" + quotedPath(path) + "已改变，请重绘曲线后再设光标。");
    const RecordingHeader& header = m_reader->header();
    // The interval is the recorded duration shared evenly among the samples, and the span is
    // counted between the first and last sample. For example, 600 s over 1200 samples gives 0.5 s,
    // so A = 1 and B = 121 give 60 s.
    const double interval = static_cast<double>(header.duration) / static_cast<double>(n);
    m_figures.seconds = interval * static_cast<double>(m_figures.last - m_figures.first);
    // Kept in hours so that kW × 1000 × hours in take gives W·h directly.
    m_intervalHours = interval / 3600.0;
    m_motor = header.motor;
    m_channels = connectedChannels(header);
    m_motorValid = m_motor.complete();
    m_ratedLoss = m_motorValid ? ratedLossOf(m_motor) : 0;
    m_next = m_figures.first;
    return true;
}

void CursorMeasurement::cancel() {
    m_reader.reset();
}

// The clock is checked only after a block, so each call reads at least one block even with a zero
// budget.
bool CursorMeasurement::step(std::chrono::nanoseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (running()) {
        if (!readBlock()) {
            m_reader.reset();
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return running();
}

bool CursorMeasurement::readBlock() {
    // At most kBlockSamples, and never past B. m_next is 1-based, while readSamples takes a
    // 0-based index.
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, m_figures.last - m_next + 1));
    if (!m_reader->readSamples(m_next - 1, count, m_block)) {
        m_error = m_reader->error();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i, ++m_next)
        take(m_block[i], m_next);
    // The mean is set only when some sample gave a value; otherwise it keeps the empty value it
    // got in begin.
    if (m_next > m_figures.last) {
        if (m_figures.valueSamples > 0)
            m_figures.mean = m_valueSum / static_cast<double>(m_figures.valueSamples);
        m_reader.reset();
        m_done = true;
    }
    return true;
}

// Curves below 6 take the stored magnitude, and the unbalance curves take the supply figures.
// Curve 6, the power factor, efficiency and load rate all need the derived totals. Efficiency and
// load rate need a complete motor and a power above its no-load power.
void CursorMeasurement::take(const RawFrame& stored, std::uint64_t k) {
    std::optional<double> value;
    const bool unbalance = m_curve >= kVoltageUnbalanceCurve;
    if (m_curve < 6) value = std::fabs(static_cast<double>(stored[curveInfo(m_curve).place]));
    if (unbalance) {
        const SampleSupply supply = sampleSupplyOf(stored, m_channels);
        value = m_curve == kVoltageUnbalanceCurve ? supply.voltageUnbalance : supply.currentUnbalance;
    }
    // The first sample only starts the span: its energy belongs to the interval before it.
    const bool energy = k > m_figures.first;
    if ((m_curve >= 6 && !unbalance) || energy) {
        // A sample beyond arithmetic (a corrupt file) adds nothing, as in the evaluation.
        const PhaseTotals totals = combinePhases(stored);
        // This return also skips the value of a curve read straight from storage, whenever the
        // sample's energy was to be added.
        if (totals.errorNumber != 0) return;
        if (energy) {
            m_figures.activeEnergyWh += totals.activePower * 1000.0 * m_intervalHours;
            m_figures.reactiveEnergyVarh += totals.reactivePower * 1000.0 * m_intervalHours;
        }
        const auto p = static_cast<float>(totals.activePower);
        if (m_curve == 6) {
            value = totals.activePower;
        } else if (m_curve == kPowerFactorCurve) {
            value = std::fabs(totals.powerFactor);
        } else if (m_curve > kPowerFactorCurve && !unbalance && m_motorValid && p > m_motor.noLoadPower) {
            const MotorOperatingPoint point =
                motorOperatingPoint(p, m_motor.ratedPower, m_motor.noLoadPower, m_ratedLoss);
            value = m_curve == kEfficiencyCurve ? point.efficiency : point.loadRate;
        }
    }
    if (!value || !std::isfinite(*value)) return;
    m_valueSum += *value;
    ++m_figures.valueSamples;
    if (!m_figures.minimum || *value < *m_figures.minimum) m_figures.minimum = value;
    if (!m_figures.maximum || *value > *m_figures.maximum) m_figures.maximum = value;
}

std::optional<CursorFigures> CursorMeasurement::measure(const std::filesystem::path& path, std::uint64_t a,
                                                        std::uint64_t b, int curve, std::string& error) {
    CursorMeasurement m;
    if (!m.begin(path, a, b, curve)) {
        error = m.error();
        return std::nullopt;
    }
    // A one-hour budget per step reads the whole span in practice; done() then tells a finished
    // measurement from a failed read.
    while (m.step(std::chrono::hours(1))) {
    }
    if (!m.done()) {
        error = m.error();
        return std::nullopt;
    }
    return m.figures();
}

namespace {

// Three decimals with a point; "—" for what is no number.
std::string fixed(std::optional<double> value, int decimals = 3) {
    // The "-0.000" check only catches the default three decimals.
    if (!value || !std::isfinite(*value)) return "—";
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "—";
    std::string text(buffer, r.ptr);
    return text == "-0.000" ? "0.000" : text;
}

// From 60 s on, the split into hours, minutes and seconds follows. For example, 3725.5 gives
// "3725.50 秒（1时2分5.50秒）".
std::string durationText(double seconds) {
    std::string text = fixed(seconds, 2) + " 秒";
    if (std::isfinite(seconds) && seconds >= 60) {
        const double hours = std::floor(seconds / 3600);
        const double minutes = std::floor((seconds - hours * 3600) / 60);
        const double rest = seconds - hours * 3600 - minutes * 60;
        text += "（" + fixed(hours, 0) + "时" + fixed(minutes, 0) + "分" + fixed(rest, 2) + "秒）";
    }
    return text;
}

} // namespace

std::string cursorFiguresText(const CursorFigures& f, int curve) {
    // The curve is clamped as in begin, so the unit matches the curve that was measured.
    const std::string unit = curveInfo(std::clamp(curve, 0, kCurveCount - 1)).unit;
    return "光标A-B：第 " + std::to_string(f.first) + " - " + std::to_string(f.last) + " 组　Δt " +
           durationText(f.seconds) + "　平均 " + fixed(f.mean) + unit + "　最小 " + fixed(f.minimum) + unit +
           "　最大 " + fixed(f.maximum) + unit + "\n有功电量 " + fixed(f.activeEnergyWh) + " W·h　无功电量 " +
           fixed(f.reactiveEnergyVarh) + " Var·h";
}

} // namespace keln
