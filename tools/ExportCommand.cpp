// keln-cli export: a recording's samples, evaluated, as CSV.
#include "tools/ExportCommand.h"

#include "evaluation/RecordingExport.h"
#include "evaluation/SampleRange.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/ReplacementFile.h"
#include "recording/RecordingFile.h"

#include <cerrno>
#include <cstdio>
#include <optional>

namespace keln::cli {
namespace {

constexpr const char* kUsage =
    "usage: keln-cli export RECORDING [--out FILE] [--salvage] [--range FROM-TO]\n"
    "\n"
    "Writes one CSV row per sample, evaluated as the analysis window evaluates it, to\n"
    "FILE or to standard output. A recording without its trailer gives all its whole\n"
    "samples; a damaged recording is an error unless --salvage is given, which exports\n"
    "the whole samples that precede its damage and says on standard error what was\n"
    "left out.\n"
    "\n"
    "--range FROM-TO writes only the rows of the samples whose elapsed time lies in the\n"
    "range, both ends included; FROM and TO are seconds from the start (90, 12.5) or\n"
    "h:mm:ss (1:02:03). A range that is reversed or lies outside the recording is an\n"
    "error. The rows read as in the whole recording's CSV (the energies count from the\n"
    "start).\n";

} // namespace

int runExport(const std::vector<std::string>& args) {
    std::string input, output;
    bool salvage = false;
    std::optional<ElapsedRange> range;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--out" && i + 1 < args.size() && output.empty())
            output = args[++i];
        else if (args[i] == "--salvage")
            salvage = true;
        else if (args[i] == "--range" && i + 1 < args.size() && !range) {
            std::string error;
            if (!(range = parseElapsedRange(args[++i], error))) {
                std::fprintf(stderr, "keln-cli export: %s\n", error.c_str());
                return 2;
            }
        } else if (!args[i].starts_with("-") && input.empty())
            input = args[i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    RecordingReader reader;
    if (!reader.open(pathFromUtf8(input))) {
        std::fprintf(stderr, "keln-cli export: %s\n", reader.error().c_str());
        return 1;
    }
    const RecordingLayout& layout = reader.layout();
    const bool damaged = layout.completeness == RecordingCompleteness::Damaged;
    if (damaged && !salvage) {
        std::fprintf(stderr,
                     "keln-cli export: %s is damaged: %llu bytes is neither a complete recording nor one "
                     "without its trailer; --salvage exports the %llu whole samples before the damage\n",
                     input.c_str(), static_cast<unsigned long long>(reader.fileBytes()),
                     static_cast<unsigned long long>(layout.sampleCount));
        return 1;
    }

    std::optional<std::pair<std::uint64_t, std::uint64_t>> rows;
    if (range) {
        std::string error;
        const std::optional<SampleRange> samples =
            samplesInRange(*range, layout.sampleCount, reader.header().duration, error);
        if (!samples) {
            std::fprintf(stderr, "keln-cli export: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
        rows.emplace(samples->first, samples->last);
    }

    // A file is written beside its final name and renamed when complete, so a failed
    // export never leaves a partial CSV that looks whole.
    ReplacementFile file;
    std::FILE* out = stdout;
    if (!output.empty()) {
        std::string reason;
        if (!file.create(pathFromUtf8(output), &reason, pathFromUtf8(input))) {
            std::fprintf(stderr, "keln-cli export: cannot write %s: %s\n", output.c_str(), reason.c_str());
            return 1;
        }
        out = file.file();
    }
    int writeError = 0;
    const RecordingExportResult result = exportRecordingCsv(
        reader,
        [out, &writeError](std::string_view text) {
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), out) == text.size()) return true;
            writeError = errno ? errno : EIO;
            return false;
        },
        salvage, rows);
    if (out == stdout && writeError == 0) {
        errno = 0;
        if (std::fflush(stdout) != 0) writeError = errno ? errno : EIO;
    }
    const std::string written = out == stdout ? std::string("standard output") : output;
    if (writeError != 0) {
        std::fprintf(stderr, "keln-cli export: cannot write %s: %s\n", written.c_str(),
                     systemReason(writeError).c_str());
        return 1; // an unfinished file goes with `file`
    }
    std::string reason;
    if (result.ok && out != stdout && !(file.finish(&reason) && file.replaceTarget(&reason))) {
        std::fprintf(stderr, "keln-cli export: cannot write %s: %s\n", output.c_str(), reason.c_str());
        return 1;
    }
    if (!result.ok) {
        std::fprintf(stderr, "keln-cli export: %s: %s\n", input.c_str(), result.error.c_str());
        return 1;
    }
    if (damaged)
        std::fprintf(stderr,
                     "keln-cli export: note: %s is damaged; exported the %llu whole samples after its header "
                     "and left out the last %llu bytes, which hold no whole sample. Elapsed times spread the "
                     "header's duration over these samples; where the damage lies in a trailer, the last "
                     "rows may be its maxima and minima.\n",
                     input.c_str(), static_cast<unsigned long long>(result.samples),
                     static_cast<unsigned long long>(layout.damagedBytes));
    if (reader.completeness() == RecordingCompleteness::WithoutTrailer)
        std::fprintf(stderr,
                     "keln-cli export: note: %s has no trailer (the run did not end normally); "
                     "all %llu whole samples were exported\n",
                     input.c_str(), static_cast<unsigned long long>(result.samples));
    if (result.notDerived > 0)
        std::fprintf(stderr,
                     "keln-cli export: note: %llu sample(s) hold values beyond arithmetic and are marked "
                     "not_derived\n",
                     static_cast<unsigned long long>(result.notDerived));
    return 0;
}

} // namespace keln::cli
