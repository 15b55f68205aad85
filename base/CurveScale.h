#pragma once

#include <string>

namespace keln {

// The value scale of one curve of the analysis window: its unit text and the bottom,
// top and step of its grid, as the last recording load fixed them.
struct CurveScale {
    std::string unit;
    float bottom = 0;
    float top = 0;
    float step = 0;
    bool operator==(const CurveScale&) const = default;
};

} // namespace keln
