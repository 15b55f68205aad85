/*
 * Reads and writes the economic evaluation's four settings as text in the "economic" group of the
 * data folder's own INI file through QSettings. Reading starts from the defaults and takes each
 * key in a fixed order, keeping it only when the settings with it still pass
 * economicSettingsError. Writing first makes sure the folder exists, then writes all four keys and
 * syncs so that the status tells whether the write reached the file.
 */
#include "motor/ui/EconomicSettingsFile.h"

#include "app/NumberText.h"

#include <QSettings>
#include <QString>

namespace keln {

namespace {

constexpr const char* kGroup = "economic";
// Stored under "tolerance" when efficiencyTolerance holds no value.
constexpr const char* kAutomatic = "auto";

QString settingsPath(const DataFolder& folder) {
    return QString::fromStdString(pathToUtf8(folder.ownSettingsFile()));
}

// Values are stored as strings rather than as numbers, so reading them back goes through toString
// and parseDecimal alike for every key.
QString numberText(double value) {
    return QString::fromStdString(formatExact(value));
}

} // namespace

EconomicSettings readEconomicSettings(const DataFolder& folder) {
    QSettings file(settingsPath(folder), QSettings::IniFormat);
    file.beginGroup(kGroup);
    EconomicSettings s;
    // Each value on its own: one that is missing or unusable keeps its default alone.
    auto take = [&](const char* key, auto set) {
        const std::optional<double> value = parseDecimal(file.value(key).toString().toStdString());
        if (!value) return;
        // The value is tried on a copy: an error from economicSettingsError leaves s as it was.
        // Later keys are checked against the earlier ones already taken, so the order of the take
        // calls matters.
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
        // The reason from ensureExists is kept and placed after the quoted folder path.
        error = "无法创建数据文件夹" + quotedPath(folder.directory()) + "：" + error;
        return false;
    }
    QSettings file(settingsPath(folder), QSettings::IniFormat);
    file.beginGroup(kGroup);
    file.setValue("kq", numberText(s.reactiveEquivalent));
    file.setValue("hoursPerYear", numberText(s.hoursPerYear));
    file.setValue("pricePerKwh", numberText(s.pricePerKwh));
    file.setValue("tolerance",
                  s.efficiencyTolerance ? numberText(*s.efficiencyTolerance) : QString(kAutomatic));
    file.endGroup();
    // sync writes at once, so status reports this write and not only at destruction.
    file.sync();
    if (file.status() != QSettings::NoError) {
        error = "无法写入设置文件" + quotedPath(folder.ownSettingsFile()) + "。";
        return false;
    }
    return true;
}

} // namespace keln
