// keln-report: the printed test report of a recording as PDF. keln-cli report runs it,
// so that only this program loads Qt.
#include "tools/CliProcess.h"
#include "tools/ui/ReportCommand.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> args = keln::cli::programArguments(argc, argv);
    return keln::cli::runReport(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
}
