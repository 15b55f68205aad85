// keln-report: the printed test report of a recording as PDF. keln-cli report runs it,
// so that only this program loads Qt.
#include "tools/CliProcess.h"
#include "tools/ui/ReportCommand.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // Every page of the PDF takes and frees the compressor's buffers (16 MB): kept for
    // the next page instead of going back to the system and being faulted in again,
    // page after page of a long listing.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    const std::vector<std::string> args = keln::cli::programArguments(argc, argv);
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    return keln::cli::runGuarded("keln-cli report", keln::cli::firstFileArgument(rest),
                                 [&] { return keln::cli::runReport(rest); });
}
