#include "evaluation/SampleRange.h"

#include "motor/RecordingEvaluation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace keln {

namespace {

std::optional<double> number(std::string_view text, bool whole) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    if (whole && text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return value;
}

// Seconds, m:ss or h:mm:ss; minutes and seconds after a colon below 60.
std::optional<double> elapsedSeconds(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::optional<double> v = number(parts[i], !last);
        if (!v) return std::nullopt;
        if (i > 0 && (*v >= 60 || parts[i].size() < 2)) return std::nullopt;
        seconds = seconds * 60 + *v;
    }
    return seconds;
}

std::string secondsText(double seconds) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, seconds);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

} // namespace

std::optional<ElapsedRange> parseElapsedRange(std::string_view text, std::string& error) {
    const std::size_t dash = text.find('-');
    std::optional<double> from, to;
    if (dash != std::string_view::npos) {
        from = elapsedSeconds(text.substr(0, dash));
        to = elapsedSeconds(text.substr(dash + 1));
    }
    if (!from || !to) {
        error = "range \"" + std::string(text) +
                "\" is not FROM-TO with each end in seconds (90, 12.5) or as h:mm:ss (1:02:03)";
        return std::nullopt;
    }
    return ElapsedRange{*from, *to};
}

std::optional<SampleRange> samplesInRange(const ElapsedRange& range, std::uint64_t n, float duration,
                                          std::string& error) {
    const std::string named = "range " + secondsText(range.from) + "-" + secondsText(range.to) + " s";
    const std::string span = " (the recording runs from 0 to " + secondsText(duration) + " s)";
    if (range.to < range.from) {
        error = named + " is reversed: it ends before it starts";
        return std::nullopt;
    }
    // A damaged header's duration gives the samples no elapsed time to find a range by.
    if (!std::isfinite(duration) || duration < 0) {
        error = named + " cannot be found: the recording's duration of " + secondsText(duration) +
                " s gives its samples no elapsed time";
        return std::nullopt;
    }
    // Compared in the samples' own 32-bit times: an end given as the text a sample's time
    // is written with (the export's) is that sample's time, not a double just beside it.
    const auto elapsed = [&](std::uint64_t k) { return recordedSampleElapsed(k, n, duration); };
    const auto sampleTime = [](double t) {
        constexpr double largest = std::numeric_limits<float>::max();
        return t > largest    ? std::numeric_limits<float>::infinity()
               : t < -largest ? -std::numeric_limits<float>::infinity()
                              : static_cast<float>(t);
    };
    const float from = sampleTime(range.from), to = sampleTime(range.to);
    if (n == 0 || from > elapsed(n) || to < elapsed(1)) {
        error = named + " lies outside the recording" + span;
        return std::nullopt;
    }
    // From an estimate of the place, then on to where the stored times say.
    // Of no duration, every sample lies at 0: the search starts at the first.
    const double perSecond = duration > 0 ? static_cast<double>(n) / duration : 0;
    auto firstAtOrAfter = [&](float t) {
        const double estimate = std::ceil(static_cast<double>(t) * perSecond);
        double guess = std::isfinite(estimate) ? std::clamp(estimate, 1.0, static_cast<double>(n)) : 1.0;
        auto k = static_cast<std::uint64_t>(guess);
        while (k > 1 && elapsed(k - 1) >= t)
            --k;
        while (k < n && elapsed(k) < t)
            ++k;
        return k;
    };
    SampleRange samples{firstAtOrAfter(from), 0};
    std::uint64_t last = firstAtOrAfter(to);
    if (elapsed(last) > to) --last; // the first beyond the end
    samples.last = last;
    if (samples.last < samples.first || elapsed(samples.first) < from) {
        error = named + " holds no sample" + span;
        return std::nullopt;
    }
    return samples;
}

} // namespace keln
