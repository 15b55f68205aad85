#include "tools/CommandArguments.h"
#include "tools/CliProcess.h"

#include "tools/EconomicOptions.h"

#include <algorithm>

namespace keln::cli {

std::optional<int> parseCommandArguments(const std::vector<std::string>& args, const ArgumentRules& rules,
                                         CommandArguments& parsed) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            rules.printUsage(stdout);
            return 0;
        }
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        std::optional<bool> taken = takeEconomicOption(args, i, parsed.settings);
        if (!taken && rules.advice) taken = takeAdviceOption(args, i, parsed.advice);
        if (taken) {
            ok = *taken;
        } else if (a == "--format" && hasValue) {
            parsed.format = args[++i];
            ok = std::find(rules.formats.begin(), rules.formats.end(), parsed.format) != rules.formats.end();
        } else if (a == "--out" && rules.output && hasValue && parsed.output.empty()) {
            parsed.output = args[++i];
            ok = !parsed.output.empty();
        } else if (!a.starts_with("-") && parsed.operands.size() < rules.maxOperands) {
            parsed.operands.push_back(a);
        } else {
            ok = false;
        }
        if (!ok) {
            printError("keln-cli %s: bad option or value: %s\n\n", rules.command, a.c_str());
            rules.printUsage(stderr);
            return 2;
        }
    }
    return std::nullopt;
}

} // namespace keln::cli
