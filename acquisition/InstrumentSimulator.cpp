#include "acquisition/InstrumentSimulator.h"

#include "acquisition/FrameReader.h"
#include "base/MeterReal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace keln {

std::optional<LoadProfile> loadProfileFromName(std::string_view name) {
    if (name == "constant") return LoadProfile::Constant;
    if (name == "ramp") return LoadProfile::Ramp;
    if (name == "cyclic") return LoadProfile::Cyclic;
    if (name == "idle") return LoadProfile::Idle;
    if (name == "generating") return LoadProfile::Generating;
    return std::nullopt;
}

InstrumentSimulator::InstrumentSimulator(const SimulationOptions& options)
    : m_options(options), m_random(options.seed) {}

double InstrumentSimulator::loadAt(double t) const {
    const double load = m_options.load;
    const double period = std::max(m_options.periodSeconds, 1e-3);
    switch (m_options.profile) {
    case LoadProfile::Constant:
        return load;
    case LoadProfile::Ramp:
        return load * std::min(1.0, t / period);
    case LoadProfile::Cyclic:
        return load * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * t / period));
    case LoadProfile::Idle:
    case LoadProfile::Generating:
        return 0;
    }
    return load;
}

double InstrumentSimulator::gaussian() {
    // Box-Muller on the engine's raw output, so a seed gives the same values with any
    // standard library.
    const double u1 = (static_cast<double>(m_random() >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = static_cast<double>(m_random() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

RawFrame InstrumentSimulator::frameAt(double t) {
    const SimulatedMotor& m = m_options.motor;
    const double eta = std::clamp(m.efficiencyPercent / 100.0, 0.05, 1.0);
    const double ratedInputKw = m.ratedPowerKw / eta;
    const double pf = std::clamp(static_cast<double>(m.powerFactor), 0.05, 1.0);
    const double ratedReactiveKvar = ratedInputKw * std::tan(std::acos(pf));
    const double noLoadReactiveKvar = 0.6 * ratedReactiveKvar; // magnetising power stays at light load

    const double beta = loadAt(t);
    double activeKw = m.noLoadPowerKw + beta * (ratedInputKw - m.noLoadPowerKw);
    double reactiveKvar = noLoadReactiveKvar + (ratedReactiveKvar - noLoadReactiveKvar) * beta * beta;
    if (m_options.profile == LoadProfile::Idle)
        activeKw = 0.6 * m.noLoadPowerKw;
    else if (m_options.profile == LoadProfile::Generating)
        activeKw = -m_options.load * m.ratedPowerKw * eta;

    // Three wattmeters on the phase voltages. The instrument gives a lagging load's
    // currents a negative sign (its reactive power's sign), shown as "L".
    const double phaseVolts = m.lineVoltage / std::sqrt(3.0);
    const double phaseActiveKw = activeKw / 3, phaseReactiveKvar = reactiveKvar / 3;
    const double phaseApparentKva = std::hypot(phaseActiveKw, phaseReactiveKvar);
    const double amps = phaseVolts > 0 ? phaseApparentKva * 1000 / phaseVolts : 0;

    RawFrame frame{};
    for (int c = 0; c < 3; ++c) {
        double channelAmps = -amps, channelVolts = phaseVolts, channelKw = phaseActiveKw;
        if (m_options.swappedPhase && c + 1 == kSwappedPhaseChannel) {
            const double angle = std::atan2(phaseReactiveKvar, phaseActiveKw) - 2 * std::numbers::pi / 3;
            channelKw = phaseApparentKva * std::cos(angle);
            channelAmps = std::sin(angle) > 0 ? -amps : amps; // a leading current is positive
        }
        if (m_options.reversedClamp == c + 1) {
            channelAmps = -channelAmps;
            channelKw = -channelKw;
        }
        if (m_options.scaledClamp == c + 1) {
            channelAmps *= m_options.currentScale;
            channelKw *= m_options.currentScale;
        }
        if (m_options.missingVoltage == c + 1) {
            channelVolts = 0;
            channelKw = 0;
        }
        auto noisy = [this](double v) {
            return static_cast<float>(m_options.noise > 0 ? v * (1 + m_options.noise * gaussian()) : v);
        };
        frame[3 * c] = noisy(channelAmps);
        frame[3 * c + 1] = noisy(channelVolts);
        frame[3 * c + 2] = noisy(channelKw);
    }
    return frame;
}

void InstrumentSimulator::encodeFrame(const RawFrame& frame, std::uint8_t* out) {
    std::copy(std::begin(kSync), std::end(kSync), out);
    for (int k = 0; k < 9; ++k) {
        const MeterRealBytes b = EncodeMeterReal(frame[k]);
        std::copy(b.begin(), b.end(), out + 3 + 3 * k);
    }
    out[30] = out[31] = out[32] = 0;
}

void InstrumentSimulator::appendStrayBytes(std::vector<std::uint8_t>& out) {
    const std::size_t first = out.size();
    const auto count = 1 + static_cast<int>(m_random() % 16);
    for (int i = 0; i < count; ++i) {
        auto b = static_cast<std::uint8_t>(m_random());
        // Noise on the line, but never a sync of its own; and it does not end in the
        // start of one, which would hide the next frame's sync from the search.
        const std::size_t n = out.size();
        if (b == 0x56 && n - first >= 2 && out[n - 2] == 0x12 && out[n - 1] == 0x34) b = 0x55;
        out.push_back(b);
    }
    while (out.size() > first && (out.back() == 0x12 || (out.size() - first >= 2 && out.back() == 0x34 &&
                                                         out[out.size() - 2] == 0x12)))
        out.back() = 0x00;
}

void InstrumentSimulator::appendNextFrame(std::vector<std::uint8_t>& out) {
    const RawFrame frame = frameAt(static_cast<double>(m_frames) * frameSeconds());
    const std::size_t at = out.size();
    out.resize(at + kFrameBytes);
    encodeFrame(frame, out.data() + at);
    ++m_frames;
    if (m_options.corruptRate > 0 &&
        static_cast<double>(m_random() >> 11) / 9007199254740992.0 < m_options.corruptRate)
        appendStrayBytes(out);
}

} // namespace keln
