// keln-report: the printed test report of a recording as PDF. keln-cli report runs it,
// so that only this program loads Qt.
#include "tools/CliProcess.h"
#include "tools/ui/ReportCommand.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = keln::cli::programArguments(argc, argv);
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    return keln::cli::runGuarded("keln-cli report", keln::cli::firstFileArgument(rest),
                                 [&] { return keln::cli::runReport(rest); });
}
