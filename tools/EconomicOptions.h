#pragma once

#include "motor/EconomicSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace keln::cli {

// The economic evaluation's settings as options, for the commands that take them.
inline constexpr const char* kEconomicOptionsHelp =
    "  --kq K         kW of grid loss per kvar drawn (0.1; 0.05 or 0.01 where the plant\n"
    "                 is compensated)\n"
    "  --hours H      hours of operation a year (8000)\n"
    "  --price P      energy price, yuan per kWh (0.8)\n"
    "  --tolerance T  efficiency tolerance as a fraction of (1 - rated efficiency)\n"
    "                 (0.15 up to 150 kW, 0.10 above)\n";

// Takes args[i] when it is --kq, --hours, --price or --tolerance, with the value after
// it (i then stands on the value). Nothing when args[i] is none of them; false when the
// value is missing or not a number (ranges are economicSettingsError's).
std::optional<bool> takeEconomicOption(const std::vector<std::string>& args, std::size_t& i,
                                       EconomicSettings& settings);

} // namespace keln::cli
