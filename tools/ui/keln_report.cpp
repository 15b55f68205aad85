// keln-report: the printed test report of a recording as PDF. keln-cli report runs it,
// so that only this program loads Qt.
#include "platform/MemoryReuse.h"
#include "tools/CliProcess.h"
#include "tools/ui/ReportCommand.h"

int main(int argc, char* argv[]) {
    // Every page of the PDF takes and frees the compressor's buffers (16 MB): kept for
    // the next page, page after page of a long listing.
    keln::keepFreedMemoryForReuse();
    const std::vector<std::string> args = keln::cli::programArguments(argc, argv);
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    return keln::cli::runGuarded("keln-cli report", keln::cli::firstFileArgument(rest),
                                 [&] { return keln::cli::runReport(rest); });
}
