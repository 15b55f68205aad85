// keln-cli compare: one recording before a change against one after it.
#include "tools/CompareCommand.h"
#include "tools/CliProcess.h"

#include "tools/CommandArguments.h"
#include "tools/EconomicOptions.h"
#include "tools/FieldOutput.h"
#include "tools/VerdictCommand.h"

#include "survey/RecordingComparison.h"

#include <cstdio>

namespace keln::cli {
namespace {

constexpr const char* kUsage =
    "usage: keln-cli compare BEFORE.KLN AFTER.KLN [--format text|csv|json] [--hours H] [--price P]\n"
    "                        [--kq K] [--tolerance T]\n"
    "\n"
    "Sets two recordings of a motor side by side, as before and after a change: mean input\n"
    "power, energy per running hour, load rate at the mean input, efficiency, the share of\n"
    "running time in each zone, and the yearly saving from the difference of the mean input\n"
    "powers at the same hours and price (positive where AFTER draws less).\n"
    "\n"
    "%s"
    "  --format F     text (default), csv (a header and one row) or json (one object)\n"
    "\n"
    "A recording that cannot be read is named on stderr and its figures are left empty; the\n"
    "exit status is then 1.\n";

void printUsage(std::FILE* out) {
    std::fprintf(out, kUsage, kEconomicOptionsHelp);
}

enum class Format { Text, Csv, Json };

void addSide(FieldList& f, const std::string& side, const VerdictOutcome& o,
             const OperationFigures& figures) {
    const EconomicVerdict& v = o.verdict;
    auto percent = [](std::optional<double> fraction) {
        return fraction ? std::optional<double>(*fraction * 100) : std::nullopt;
    };
    f.text(side + "_file", o.file);
    f.text(side + "_state", o.state);
    f.text(side + "_verdict", !v.ok ? "error" : v.zone ? loadZoneKey(*v.zone) : "no_verdict");
    f.text(side + "_zone", v.zone ? loadZoneName(*v.zone) : "");
    f.text(side + "_reason", !v.ok ? v.error : v.noVerdictReason);
    f.number(side + "_duration_s", v.ok ? std::optional(v.recording.durationSeconds) : std::nullopt, -1);
    f.number(side + "_running_pct",
             v.ok ? std::optional(v.recording.shareOfSamples(v.recording.running) * 100) : std::nullopt, 3);
    f.number(side + "_mean_input_kW", figures.meanInputKw, 4);
    f.number(side + "_energy_per_running_hour_kWh", figures.energyPerRunningHourKwh, 4);
    f.number(side + "_load_rate_at_mean_input", figures.meanLoadRate, 5);
    f.number(side + "_weighted_efficiency_pct", percent(figures.efficiency), 3);
    const std::pair<LoadZone, const char*> zones[] = {{LoadZone::Economic, "economic"},
                                                      {LoadZone::General, "general"},
                                                      {LoadZone::NonEconomic, "non_economic"},
                                                      {LoadZone::Overload, "overload"}};
    for (const auto& [zone, key] : zones)
        f.number(side + "_" + key + "_pct_of_running",
                 figures.zoneShares
                     ? std::optional((*figures.zoneShares)[static_cast<std::size_t>(zone)] * 100)
                     : std::nullopt,
                 3);
    f.number(side + "_yearly_energy_kWh", figures.yearlyEnergyKwh, 1);
    f.number(side + "_yearly_energy_cost_yuan", figures.yearlyEnergyCost, 2);
}

std::vector<Field> comparisonFields(const VerdictOutcome& before, const VerdictOutcome& after,
                                    const EconomicSettings& settings) {
    const RecordingComparison c = compareRecordings(before.verdict, after.verdict);
    std::vector<Field> fields;
    FieldList f{fields};
    f.number("hours_per_year", settings.hoursPerYear, -1);
    f.number("price_yuan_per_kWh", settings.pricePerKwh, -1);
    f.number("K_Q_kW_per_kvar", settings.reactiveEquivalent, -1);
    addSide(f, "before", before, c.before);
    addSide(f, "after", after, c.after);
    f.number("yearly_saving_kWh", c.yearlySavingKwh, 1);
    f.number("yearly_saving_yuan", c.yearlySavingYuan, 2);
    return fields;
}

} // namespace

int runCompare(const std::vector<std::string>& args) {
    CommandArguments parsed;
    if (const std::optional<int> status =
            parseCommandArguments(args, {"compare", printUsage, {"text", "csv", "json"}}, parsed))
        return *status;
    const std::vector<std::string>& files = parsed.operands;
    const EconomicSettings& settings = parsed.settings;
    const Format format = parsed.format == "csv"    ? Format::Csv
                          : parsed.format == "json" ? Format::Json
                                                    : Format::Text;
    if (files.size() != 2) {
        printUsage(stderr);
        return 2;
    }
    if (const std::string error = economicSettingsError(settings); !error.empty()) {
        printError("keln-cli compare: %s\n", error.c_str());
        return 2;
    }

    const std::vector<VerdictOutcome> outcomes = evaluateVerdicts(files, settings, nullptr);
    bool failed = false;
    for (const VerdictOutcome& o : outcomes)
        if (!o.verdict.ok) {
            failed = true;
            printError("keln-cli compare: %s: %s\n", o.file.c_str(), o.verdict.error.c_str());
        }
    const std::vector<Field> fields = comparisonFields(outcomes[0], outcomes[1], settings);
    std::string out;
    switch (format) {
    case Format::Text:
        out = fieldsText(fields);
        break;
    case Format::Csv:
        out = fieldsCsvHeader(fields) + fieldsCsvRow(fields);
        break;
    case Format::Json:
        out = fieldsJson(fields) + "\n";
        break;
    }
    if (!writeStandardOutput(out, "compare")) return 1;
    return failed ? 1 : 0;
}

} // namespace keln::cli
