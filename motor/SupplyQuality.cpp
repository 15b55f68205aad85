#include "motor/SupplyQuality.h"

#include "base/DoubleLanes.h"
#include "base/NumberText.h"
#include "motor/RecordingEvaluation.h"
#include "recording/RecordingFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace keln {

std::string supplyLimitsError(const SupplyLimits& l) {
    auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= 100; };
    if (!usable(l.voltageDeviation)) return "电压偏差限值应大于 0 %，不超过 100 %。";
    if (!usable(l.voltageUnbalanceDerate)) return "电压不平衡度的降额限值应大于 0 %，不超过 100 %。";
    if (!usable(l.voltageUnbalanceStop) || l.voltageUnbalanceStop <= l.voltageUnbalanceDerate)
        return "电压不平衡度的停用限值应大于降额限值，不超过 100 %。";
    if (!usable(l.currentUnbalance)) return "电流不平衡度限值应大于 0 %，不超过 100 %。";
    return {};
}

const char* voltageReadingName(VoltageReading reading) {
    return reading == VoltageReading::Phase ? "相电压" : "线电压";
}

VoltageReading voltageReadingOf(double meanVoltage, double ratedVoltage) {
    // Nearer by ratio: below the geometric mean of rated / √3 and rated.
    return meanVoltage < ratedVoltage / std::pow(3.0, 0.25) ? VoltageReading::Phase : VoltageReading::Line;
}

double nominalVoltage(double ratedVoltage, VoltageReading reading) {
    return reading == VoltageReading::Phase ? ratedVoltage / std::sqrt(3.0) : ratedVoltage;
}

std::array<bool, 3> connectedChannels(const RecordingHeader& header) {
    auto on = [](float flag) { return std::isfinite(flag) && flag != 0; };
    return {on(header.ctRed), on(header.ctBlue), on(header.ctYellow)};
}

std::string missingChannelsReason(const std::array<bool, 3>& connected) {
    std::string missing;
    for (int c = 0; c < 3; ++c)
        if (!connected[c]) missing += (missing.empty() ? "第" : "、第") + std::to_string(c + 1) + "路";
    if (missing.empty()) return {};
    return missing + "互感器未接，不平衡度需要三路";
}

std::optional<double> voltageUnbalanceDerating(double u) {
    // NEMA MG 1, Figure 14-1, read at whole percents.
    static constexpr double kPoints[][2] = {{1, 1.00}, {2, 0.95}, {3, 0.88}, {4, 0.82}, {5, 0.75}};
    if (!std::isfinite(u)) return std::nullopt;
    if (u <= kPoints[0][0]) return 1.0;
    for (std::size_t i = 1; i < std::size(kPoints); ++i) {
        if (u <= kPoints[i][0]) {
            const double t = (u - kPoints[i - 1][0]) / (kPoints[i][0] - kPoints[i - 1][0]);
            return kPoints[i - 1][1] + t * (kPoints[i][1] - kPoints[i - 1][1]);
        }
    }
    return std::nullopt;
}

SupplyTally::SupplyTally(double ratedVoltage, const std::array<bool, 3>& connected)
    : m_ratedVoltage(ratedVoltage), m_connected(connected),
      m_deviationKnown(ratedVoltage > 0 && std::isfinite(ratedVoltage)) {
    // As voltageReadingOf and nominalVoltage, worked out once rather than per sample.
    m_phaseBelow = ratedVoltage / std::pow(3.0, 0.25);
    m_phaseNominal = ratedVoltage / std::sqrt(3.0);
}

namespace {
// The bin of a magnitude in % (never negative): bin k holds (k, k + 1] hundredths, so
// that a value exactly on a limit is not beyond it; 0 in bin 0, the last bin everything
// above. The hundredths rounded up, less one, without a rounding call per value.
std::size_t binOf(double magnitude) {
    constexpr int kLast = SupplyTally::kBins - 1;
    const double hundredths = magnitude * 100;
    if (!(hundredths > 0)) return 0;
    if (hundredths > kLast) return kLast;
    const int whole = static_cast<int>(hundredths);
    return static_cast<std::size_t>(whole < hundredths ? whole : whole - 1);
}

// What the deviation of a mean voltage is taken against.
struct DeviationBase {
    double phaseBelow;   // mean voltages below it are phase voltages
    double phaseNominal; // the rated voltage / √3
    double rated;
};

// The deviation in % of a mean voltage (above 0) from the nominal voltage of its reading.
double deviationOf(double meanVoltage, const DeviationBase& base) {
    return (meanVoltage / (meanVoltage < base.phaseBelow ? base.phaseNominal : base.rated) - 1) * 100;
}
} // namespace

std::uint64_t* SupplyTally::Counts::allocate(std::size_t page) {
    m_pages[page].reset(new std::uint64_t[kPageBins]()); // zeroed
    return m_pages[page].get();
}

SupplyTally::Counts& SupplyTally::Counts::operator=(const Counts& other) {
    if (this == &other) return *this;
    for (std::size_t p = 0; p < kPages; ++p) {
        if (!other.m_pages[p]) {
            m_pages[p].reset();
            continue;
        }
        std::uint64_t* page = m_pages[p] ? m_pages[p].get() : allocate(p);
        std::copy_n(other.m_pages[p].get(), kPageBins, page);
    }
    return *this;
}

std::uint64_t SupplyTally::Counts::sum(std::size_t from, std::size_t to) const {
    std::uint64_t n = 0;
    if (from > to) return n;
    for (std::size_t p = from / kPageBins; p <= to / kPageBins; ++p) {
        const std::uint64_t* page = m_pages[p].get();
        if (!page) continue;
        const std::size_t first = p == from / kPageBins ? from % kPageBins : 0;
        const std::size_t last = p == to / kPageBins ? to % kPageBins : kPageBins - 1;
        for (std::size_t k = first; k <= last; ++k)
            n += page[k];
    }
    return n;
}

std::size_t SupplyTally::Counts::rankBin(std::uint64_t rank) const {
    std::uint64_t seen = 0;
    for (std::size_t p = 0; p < kPages; ++p) {
        const std::uint64_t* page = m_pages[p].get();
        if (!page) continue;
        for (std::size_t k = 0; k < kPageBins; ++k) {
            seen += page[k];
            if (seen >= rank) return p * kPageBins + k;
        }
    }
    return kBins;
}

std::uint64_t SupplyTally::Figure::beyond(double limit) const {
    if (count == 0) return 0;
    const double first = std::round(limit * 100);
    const auto top = static_cast<std::size_t>(binOf(max)); // the counts above it are 0
    return bins.sum(first < 0 ? 0 : static_cast<std::size_t>(std::min<double>(first, kBins - 1)), top);
}

SupplyFigure SupplyTally::Figure::finish(double limit, std::uint64_t running) const {
    SupplyFigure f;
    f.samples = count;
    if (count == 0) return f;
    f.mean = sum / static_cast<double>(count);
    f.max = max;
    // Nearest rank: the smallest value that 95 % of the samples do not exceed.
    const auto rank = static_cast<std::uint64_t>(std::ceil(0.95 * static_cast<double>(count)));
    if (const std::size_t k = bins.rankBin(rank); k < kBins)
        f.p95 = k + 1 == kBins ? max : std::min(max, static_cast<double>(k + 1) / 100);
    f.shareBeyond = running ? static_cast<double>(beyond(limit)) / static_cast<double>(running) : 0;
    return f;
}

namespace {
bool drawsPower(const RecordedSampleEvaluation& e) {
    if (e.errorNumber != 0 || e.motorState == MotorRunState::NotDerived) return false;
    const float p = e.sample[sample::P];
    return std::isfinite(p) && p > 0;
}

#ifdef KELN_DOUBLE_LANES

// A place of the values of W samples as doubles, gathered in the registers: stored one
// by one and loaded at once, they would wait for the stores to finish.
KELN_LANES_INLINE __m128d sampleValues(__m128d, const RecordedSampleEvaluation* e, int place) {
    return _mm_cvtps_pd(_mm_setr_ps(e[0].sample[place], e[1].sample[place], 0, 0));
}
// max and min as the processor gives them: the second where either is NaN.
KELN_LANES_INLINE __m128d atLeast(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
KELN_LANES_INLINE __m128d atMost(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
// The whole part of values of at most 2^31 in magnitude, and whole values stored as such.
KELN_LANES_INLINE __m128d truncated(__m128d a) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(a)); }
KELN_LANES_INLINE void storeWhole(std::int32_t* out, __m128d a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(a));
}

#ifdef KELN_AVX_LANES
KELN_AVX_INLINE __m256d sampleValues(__m256d, const RecordedSampleEvaluation* e, int place) {
    return _mm256_cvtps_pd(
        _mm_setr_ps(e[0].sample[place], e[1].sample[place], e[2].sample[place], e[3].sample[place]));
}
KELN_AVX_INLINE __m256d atLeast(__m256d a, __m256d b) { return _mm256_max_pd(a, b); }
KELN_AVX_INLINE __m256d atMost(__m256d a, __m256d b) { return _mm256_min_pd(a, b); }
KELN_AVX_INLINE __m256d truncated(__m256d a) { return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(a)); }
KELN_AVX_INLINE void storeWhole(std::int32_t* out, __m256d a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(a));
}
#endif

#ifdef KELN_AVX512_LANES
// The masked forms with every lane set, as in DoubleLanes.h.
KELN_AVX512_INLINE __m512d sampleValues(__m512d, const RecordedSampleEvaluation* e, int place) {
    return lanes::widen(_mm256_setr_ps(e[0].sample[place], e[1].sample[place], e[2].sample[place],
                                       e[3].sample[place], e[4].sample[place], e[5].sample[place],
                                       e[6].sample[place], e[7].sample[place]));
}
KELN_AVX512_INLINE __m512d atLeast(__m512d a, __m512d b) { return _mm512_maskz_max_pd(lanes::kEveryLane, a, b); }
KELN_AVX512_INLINE __m512d atMost(__m512d a, __m512d b) { return _mm512_maskz_min_pd(lanes::kEveryLane, a, b); }
KELN_AVX512_INLINE __m512d truncated(__m512d a) {
    return _mm512_maskz_cvtepi32_pd(lanes::kEveryLane, _mm512_maskz_cvttpd_epi32(lanes::kEveryLane, a));
}
KELN_AVX512_INLINE void storeWhole(std::int32_t* out, __m512d a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvttpd_epi32(lanes::kEveryLane, a));
}
#endif

#define KELN_LANE_KERNEL "motor/SupplyLanes.inc"
#define KELN_LANE_NAME supplyFigures
#include "base/EveryLaneWidth.inc"

#endif // KELN_DOUBLE_LANES

} // namespace

void SupplyTally::add(const RecordedSampleEvaluation& e) {
    if (drawsPower(e)) count(sampleSupplyOf(e.sample, m_connected));
}

void SupplyTally::add(const RecordedSampleEvaluation& e, const SampleSupply& s) {
    if (drawsPower(e)) count(s);
}

void SupplyTally::add(const RecordedSampleEvaluation* evaluations, std::size_t count) {
    add(evaluations, count, lanes::laneCount());
}

void SupplyTally::add(const RecordedSampleEvaluation* evaluations, std::size_t count, int laneCount) {
    Figures figures;
    for (std::size_t from = 0; from < count; from += Figures::kSamples) {
        const std::size_t n = std::min(count - from, Figures::kSamples);
        const RecordedSampleEvaluation* e = evaluations + from;
        std::uint8_t draws[Figures::kSamples];
        bool any = false;
        for (std::size_t j = 0; j < n; ++j)
            any |= (draws[j] = drawsPower(e[j])) != 0;
        if (!any) continue;
        figuresOf(e, n, laneCount, figures);
        countDrawingPower(figures, draws, n);
    }
}

void SupplyTally::figuresOf(const RecordedSampleEvaluation* e, std::size_t count, int laneCount,
                            Figures& f) const {
    std::size_t done = 0;
    // The lanes take the samples of three connected channels, as nearly every recording's.
    if (m_connected[0] && m_connected[1] && m_connected[2]) {
        const DeviationBase base{m_phaseBelow, m_phaseNominal, m_ratedVoltage};
        switch (lanes::compiledLaneCount(laneCount)) {
#ifdef KELN_AVX512_LANES
        case 8:
            done = supplyFiguresEightLanes(e, count, base, f);
            break;
#endif
#ifdef KELN_AVX_LANES
        case 4:
            done = supplyFiguresFourLanes(e, count, base, f);
            break;
#endif
#ifdef KELN_DOUBLE_LANES
        case 2:
            done = supplyFiguresTwoLanes(e, count, base, f);
            break;
#endif
        default:
            break;
        }
    }
    // One at a time: what the lanes leave, and every sample without them.
    constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t j = done; j < count; ++j) {
        const SampleSupply s = sampleSupplyOf(e[j].sample, m_connected);
        f.voltageUnbalance[j] = s.voltageUnbalance.value_or(kNothing);
        f.currentUnbalance[j] = s.currentUnbalance.value_or(kNothing);
        f.meanVoltage[j] = s.meanVoltage.value_or(kNothing);
        f.deviation[j] = s.meanVoltage && *s.meanVoltage > 0
                             ? deviationOf(*s.meanVoltage, {m_phaseBelow, m_phaseNominal, m_ratedVoltage})
                             : kNothing;
        f.voltageUnbalanceBin[j] = static_cast<std::int32_t>(binOf(f.voltageUnbalance[j]));
        f.currentUnbalanceBin[j] = static_cast<std::int32_t>(binOf(f.currentUnbalance[j]));
        f.deviationBin[j] = static_cast<std::int32_t>(binOf(std::fabs(f.deviation[j])));
    }
}

void SupplyTally::countDrawingPower(const Figures& f, const std::uint8_t* draws, std::size_t n) {
    // The counts, sums and maxima in locals while the run lasts: the tally's own could be
    // changed by any store to a bin as far as the compiler knows, and would go through
    // memory at each sample.
    struct Running {
        std::uint64_t count;
        double sum, max;
    };
    Running voltage{m_voltageUnbalance.count, m_voltageUnbalance.sum, m_voltageUnbalance.max};
    Running current{m_currentUnbalance.count, m_currentUnbalance.sum, m_currentUnbalance.max};
    Running deviation{m_voltageDeviation.count, m_voltageDeviation.sum, m_voltageDeviation.max};
    std::uint64_t running = m_running, phaseSamples = m_phaseSamples, lineSamples = m_lineSamples;
    auto add = [](Counts& bins, Running& r, double value, double magnitude, std::int32_t bin) {
        bins.increment(static_cast<std::size_t>(bin));
        ++r.count;
        r.sum += value;
        r.max = std::max(r.max, magnitude);
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (!draws[j]) continue;
        ++running;
        // NaN: no figure.
        if (const double u = f.voltageUnbalance[j]; u == u)
            add(m_voltageUnbalance.bins, voltage, u, u, f.voltageUnbalanceBin[j]);
        if (const double u = f.currentUnbalance[j]; u == u)
            add(m_currentUnbalance.bins, current, u, u, f.currentUnbalanceBin[j]);
        if (const double mean = f.meanVoltage[j]; mean > 0 && m_deviationKnown) {
            ++(mean < m_phaseBelow ? phaseSamples : lineSamples);
            if (const double d = f.deviation[j]; std::isfinite(d))
                add(m_voltageDeviation.bins, deviation, d, std::fabs(d), f.deviationBin[j]);
        }
    }
    m_running = running;
    m_phaseSamples = phaseSamples;
    m_lineSamples = lineSamples;
    for (auto [figure, r] : {std::pair{&m_voltageUnbalance, &voltage}, std::pair{&m_currentUnbalance, &current},
                             std::pair{&m_voltageDeviation, &deviation}}) {
        figure->count = r->count;
        figure->sum = r->sum;
        figure->max = r->max;
    }
}

[[gnu::always_inline]] inline void SupplyTally::count(const SampleSupply& s) {
    ++m_running;
    if (s.voltageUnbalance)
        m_voltageUnbalance.add(*s.voltageUnbalance, *s.voltageUnbalance, binOf(*s.voltageUnbalance));
    if (s.currentUnbalance)
        m_currentUnbalance.add(*s.currentUnbalance, *s.currentUnbalance, binOf(*s.currentUnbalance));
    if (s.meanVoltage && *s.meanVoltage > 0 && m_deviationKnown) {
        const bool phase = *s.meanVoltage < m_phaseBelow;
        ++(phase ? m_phaseSamples : m_lineSamples);
        const double deviation = deviationOf(*s.meanVoltage, {m_phaseBelow, m_phaseNominal, m_ratedVoltage});
        if (std::isfinite(deviation))
            m_voltageDeviation.add(deviation, std::fabs(deviation), binOf(std::fabs(deviation)));
    }
}

SupplyQuality SupplyTally::finish(const SupplyLimits& limits) const {
    SupplyQuality q;
    q.limits = limits;
    q.runningSamples = m_running;
    q.voltageUnbalance = m_voltageUnbalance.finish(limits.voltageUnbalanceDerate, m_running);
    q.currentUnbalance = m_currentUnbalance.finish(limits.currentUnbalance, m_running);
    q.voltageDeviation = m_voltageDeviation.finish(limits.voltageDeviation, m_running);
    q.voltageUnbalanceShareBeyondStop =
        m_running ? static_cast<double>(m_voltageUnbalance.beyond(limits.voltageUnbalanceStop)) / m_running
                  : 0;
    if (m_phaseSamples + m_lineSamples > 0)
        q.reading = m_phaseSamples >= m_lineSamples ? VoltageReading::Phase : VoltageReading::Line;

    const std::string channels = missingChannelsReason(m_connected);
    const char* noRunning = "记录中没有电动机取用功率的样本";
    for (SupplyFigure* f : {&q.voltageUnbalance, &q.currentUnbalance}) {
        if (f->mean) continue;
        f->reason = !channels.empty() ? channels : m_running == 0 ? noRunning : "三路平均值为 0";
    }
    if (!q.voltageDeviation.mean)
        q.voltageDeviation.reason = !(m_ratedVoltage > 0 && std::isfinite(m_ratedVoltage))
                                        ? "缺少电机参数：额定电压"
                                    : m_running == 0 ? noRunning
                                                     : "电压平均值为 0";

    if (const std::optional<double>& u = q.voltageUnbalance.mean) {
        if (*u > limits.voltageUnbalanceStop) {
            q.notToBeRun = true;
        } else if (*u <= limits.voltageUnbalanceDerate) {
            q.deratingFactor = 1.0;
        } else {
            q.deratingFactor = voltageUnbalanceDerating(*u);
            q.notToBeRun = !q.deratingFactor;
        }
    }
    return q;
}

std::string supplyVerdictLine(const SupplyQuality& q) {
    const SupplyLimits& l = q.limits;
    auto pct = [](double v) { return formatFixed(v, 2) + " %"; };
    auto limit = [](double v) { return formatExact(v) + " %"; };
    std::string line;
    auto add = [&line](const std::string& part) { line += (line.empty() ? "" : "；") + part; };

    if (const std::optional<double>& u = q.voltageUnbalance.mean) {
        std::string part = "电压不平衡度 " + pct(*u);
        if (q.notToBeRun)
            part += "，超过 " + limit(*u > l.voltageUnbalanceStop ? l.voltageUnbalanceStop : 5.0) +
                    "：电动机不应运行";
        else if (q.deratingFactor && *u > l.voltageUnbalanceDerate)
            part += "，超过 " + limit(l.voltageUnbalanceDerate) + "：电动机应降额至 " +
                    formatFixed(*q.deratingFactor * 100, 0) + " % 运行";
        else
            part += "，不超过 " + limit(l.voltageUnbalanceDerate) + "：无需降额";
        add(part);
    } else {
        add("电压不平衡度 —（" + q.voltageUnbalance.reason + "）");
    }
    if (const std::optional<double>& d = q.voltageDeviation.mean) {
        const std::string text = formatFixed(*d, 2);
        std::string part = "电压偏差 " + (text.starts_with("-") || text == "0.00" ? text : "+" + text) +
                           " %（" + (q.reading ? voltageReadingName(*q.reading) : "") + "）";
        part += std::fabs(*d) > l.voltageDeviation ? "，超出 ±" + limit(l.voltageDeviation)
                                                   : "，在 ±" + limit(l.voltageDeviation) + " 以内";
        add(part);
    } else {
        add("电压偏差 —（" + q.voltageDeviation.reason + "）");
    }
    if (const std::optional<double>& i = q.currentUnbalance.mean) {
        add("电流不平衡度 " + pct(*i) +
            (*i > l.currentUnbalance ? "，超过 " + limit(l.currentUnbalance) + "：应检查电动机及其接线"
                                     : "，不超过 " + limit(l.currentUnbalance)));
    } else {
        add("电流不平衡度 —（" + q.currentUnbalance.reason + "）");
    }
    return line;
}

} // namespace keln
