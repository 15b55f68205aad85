#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keln {

// A stretch of a recording given as elapsed time, FROM-TO, each end in seconds from
// the start ("90", "12.5") or as h:mm:ss ("1:02:03", "0:05:00.5", also m:ss).
struct ElapsedRange {
    double from = 0;
    double to = 0;
};
// Nothing, with a reason naming the text, when it is not such a range (the decimal
// point is a point in any locale).
std::optional<ElapsedRange> parseElapsedRange(std::string_view text, std::string& error);

// Samples first..last (from 1, inclusive) of a recording.
struct SampleRange {
    std::uint64_t first = 1;
    std::uint64_t last = 0;
    bool operator==(const SampleRange&) const = default;
};
// The samples whose elapsed time (k × T / N, as the recording is evaluated) lies in the
// range, both ends included. A range reversed, lying outside the recording or holding
// no sample is an error naming it and the recording's span; one reaching past an end
// gives the samples of the part that overlaps.
std::optional<SampleRange> samplesInRange(const ElapsedRange& range, std::uint64_t sampleCount,
                                          float durationSeconds, std::string& error);

} // namespace keln
