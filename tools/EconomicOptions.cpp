#include "tools/EconomicOptions.h"

#include "base/NumberText.h"

namespace keln::cli {

std::optional<bool> takeEconomicOption(const std::vector<std::string>& args, std::size_t& i,
                                       EconomicSettings& settings) {
    const std::string& a = args[i];
    if (a != "--kq" && a != "--hours" && a != "--price" && a != "--tolerance") return std::nullopt;
    if (i + 1 >= args.size()) return false;
    const std::optional<double> value = parseDecimal(args[++i]);
    if (!value) return false;
    if (a == "--kq") settings.reactiveEquivalent = *value;
    if (a == "--hours") settings.hoursPerYear = *value;
    if (a == "--price") settings.pricePerKwh = *value;
    if (a == "--tolerance") settings.efficiencyTolerance = *value;
    return true;
}

} // namespace keln::cli
