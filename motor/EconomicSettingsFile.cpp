#include "motor/EconomicSettingsFile.h"

#include "base/NumberText.h"
#include "platform/IniFile.h"

namespace keln {

namespace {

constexpr const char* kGroup = "economic";
constexpr const char* kAutomatic = "auto";
constexpr const char* kSupplyGroup = "supply";

} // namespace

EconomicSettings readEconomicSettings(const DataFolder& folder, std::string* error) {
    EconomicSettings s;
    IniFile file;
    if (!loadIniFile(folder.ownSettingsFile(), file, error)) return s;
    // Each value on its own: one that is missing or unusable keeps its default alone.
    auto take = [&](const char* key, auto set, const char* group = kGroup) {
        const std::optional<std::string> text = file.value(group, key);
        const std::optional<double> value = text ? parseDecimal(*text) : std::nullopt;
        if (!value) return;
        EconomicSettings candidate = s;
        set(candidate, *value);
        if (economicSettingsError(candidate).empty()) s = candidate;
    };
    take("kq", [](EconomicSettings& c, double v) { c.reactiveEquivalent = v; });
    take("hoursPerYear", [](EconomicSettings& c, double v) { c.hoursPerYear = v; });
    take("pricePerKwh", [](EconomicSettings& c, double v) { c.pricePerKwh = v; });
    take("tolerance", [](EconomicSettings& c, double v) { c.efficiencyTolerance = v; }); // "auto": none
    take("motorPrice", [](EconomicSettings& c, double v) { c.motorPriceYuan = v + 0.0; }); // "none": none
    // The supply's limits in %; the stop limit first, so that a derating limit above the
    // default stop reads when the file raises both.
    take(
        "voltageUnbalanceStop", [](EconomicSettings& c, double v) { c.supply.voltageUnbalanceStop = v; },
        kSupplyGroup);
    take(
        "voltageUnbalanceDerate", [](EconomicSettings& c, double v) { c.supply.voltageUnbalanceDerate = v; },
        kSupplyGroup);
    take(
        "voltageDeviation", [](EconomicSettings& c, double v) { c.supply.voltageDeviation = v; },
        kSupplyGroup);
    take(
        "currentUnbalance", [](EconomicSettings& c, double v) { c.supply.currentUnbalance = v; },
        kSupplyGroup);
    return s;
}

bool writeEconomicSettings(const DataFolder& folder, const EconomicSettings& s, std::string& error) {
    if (!folder.ensureExists(&error)) {
        error = "无法创建数据文件夹" + quotedPath(folder.directory()) + "：" + error;
        return false;
    }
    return updateIniFile(
        folder.ownSettingsFile(),
        [&](IniFile& file) {
            file.setValue(kGroup, "kq", formatExact(s.reactiveEquivalent));
            file.setValue(kGroup, "hoursPerYear", formatExact(s.hoursPerYear));
            file.setValue(kGroup, "pricePerKwh", formatExact(s.pricePerKwh));
            file.setValue(kGroup, "tolerance",
                          s.efficiencyTolerance ? formatExact(*s.efficiencyTolerance) : kAutomatic);
            file.setValue(kGroup, "motorPrice", s.motorPriceYuan ? formatExact(*s.motorPriceYuan) : "none");
            // The supply's limits as they were read, so that the file shows what can be set.
            file.setValue(kSupplyGroup, "voltageDeviation", formatExact(s.supply.voltageDeviation));
            file.setValue(kSupplyGroup, "voltageUnbalanceDerate",
                          formatExact(s.supply.voltageUnbalanceDerate));
            file.setValue(kSupplyGroup, "voltageUnbalanceStop", formatExact(s.supply.voltageUnbalanceStop));
            file.setValue(kSupplyGroup, "currentUnbalance", formatExact(s.supply.currentUnbalance));
        },
        &error);
}

} // namespace keln
