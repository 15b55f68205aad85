// keln-cli export: a recording's samples, evaluated, as CSV.
#include "tools/ExportCommand.h"

#include "motor/RecordingExport.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "recording/RecordingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace keln::cli {
namespace {

constexpr const char* kUsage =
    "usage: keln-cli export RECORDING [--out FILE]\n"
    "\n"
    "Writes one CSV row per sample, evaluated as the analysis window evaluates it, to\n"
    "FILE or to standard output. A recording without its trailer gives all its whole\n"
    "samples; a damaged recording is an error.\n";

} // namespace

int runExport(const std::vector<std::string>& args) {
    std::string input, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--out" && i + 1 < args.size() && output.empty())
            output = args[++i];
        else if (!args[i].starts_with("-") && input.empty())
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

    // A file is written beside its final name and renamed when complete, so a failed
    // export never leaves a partial CSV that looks whole.
    const std::filesystem::path target = pathFromUtf8(output);
    std::filesystem::path temp = target;
    temp += ".tmp";
    std::FILE* out = stdout;
    if (!output.empty() && reader.completeness() != RecordingCompleteness::Damaged) {
        std::string reason;
        out = openFile(temp, "wb", &reason);
        if (!out) {
            std::fprintf(stderr, "keln-cli export: cannot create %s: %s\n", pathToUtf8(temp).c_str(),
                         reason.c_str());
            return 1;
        }
    }
    const RecordingExportResult result = exportRecordingCsv(reader, [out](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
    bool ok = result.ok && std::fflush(out) == 0;
    if (out != stdout) {
        ok = std::fclose(out) == 0 && ok;
        std::error_code ec;
        if (ok) std::filesystem::rename(temp, target, ec);
        if (!ok || ec) {
            std::filesystem::remove(temp, ec);
            if (result.ok) {
                std::fprintf(stderr, "keln-cli export: cannot write %s\n", output.c_str());
                return 1;
            }
        }
    }
    if (!result.ok) {
        std::fprintf(stderr, "keln-cli export: %s: %s\n", input.c_str(), result.error.c_str());
        return 1;
    }
    if (!ok) {
        std::fprintf(stderr, "keln-cli export: cannot write the output\n");
        return 1;
    }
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
