#include "motor/EconomicSettingsFile.h"

#include "app/NumberText.h"
#include "platform/IniFile.h"

namespace keln {

namespace {

constexpr const char* kGroup = "economic";
constexpr const char* kAutomatic = "auto";

} // namespace

EconomicSettings readEconomicSettings(const DataFolder& folder, std::string* error) {
    EconomicSettings s;
    IniFile file;
    if (!loadIniFile(folder.ownSettingsFile(), file, error)) return s;
    // Each value on its own: one that is missing or unusable keeps its default alone.
    auto take = [&](const char* key, auto set) {
        const std::optional<std::string> text = file.value(kGroup, key);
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
        },
        &error);
}

} // namespace keln
