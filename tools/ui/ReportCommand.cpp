// keln-cli report: the report page and the data listing of a recording as PDF, with the
// recording's own evaluation, so no window is needed.
#include "tools/ui/ReportCommand.h"
#include "tools/CliProcess.h"

#include "app/AppState.h"
#include "evaluation/SampleRange.h"
#include "platform/DataFolder.h"
#include "recording/RecordingFile.h"
#include "report/ReportJob.h"
#include "report/ReportPage.h"
#include "report/ui/ReportOutput.h"
#include "tools/EconomicOptions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace keln::cli {
namespace {

constexpr const char* kUsage =
    "usage: keln-cli report RECORDING --out FILE.pdf [--range FROM-TO] [--listing [FIRST-LAST]]\n"
    "                       [--no-curves]\n"
    "                       [--economic [--kq K] [--hours H] [--price P] [--tolerance T]]\n"
    "                       [--org TEXT] [--device TEXT] [--date \"YYYY-MM-DD HH:MM\"]\n"
    "\n"
    "Writes the printed test report of the recording into one PDF file: the page of\n"
    "operating curves, with --economic the page of the economic-operation evaluation\n"
    "after it, and with --listing the data listing of samples FIRST to LAST (numbers as\n"
    "the print dialog takes them: rounded, kept within 1..N). --no-curves leaves the\n"
    "curve page out. --org and --device are the user's organisation and the device\n"
    "number; --date the test date (default: the recording's modification time).\n"
    "--range FROM-TO prints the curve page of that stretch of the run: FROM and TO are\n"
    "seconds from the start (90, 12.5) or h:mm:ss (1:02:03), both ends included; the\n"
    "extremes, duration and energies are the stretch's. A --listing without FIRST-LAST\n"
    "lists the samples of the range (without --range, all of them). A range that is\n"
    "reversed or lies outside the recording is an error naming it.\n"
    "The evaluation's settings (as keln-cli verdict takes them):\n"
    "%s"
    "The file appears only when complete.\n";

void printUsage(std::FILE* out) {
    std::fprintf(out, kUsage, kEconomicOptionsHelp);
}

int usageError(const char* what) {
    printError("keln-cli report: %s\n\n", what);
    printUsage(stderr);
    return 2;
}

// "YYYY-MM-DD HH:MM" as the five date boxes of the print dialog, without leading zeros.
std::optional<std::array<std::string, 5>> dateParts(const std::string& text) {
    int values[5] = {};
    const char separators[4] = {'-', '-', ' ', ':'};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 5; ++i) {
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc() || next == p) return std::nullopt;
        p = next;
        if (i < 4) {
            if (p == end || *p != separators[i]) return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    const QDate date(values[0], values[1], values[2]);
    if (!date.isValid() || values[3] < 0 || values[3] > 23 || values[4] < 0 || values[4] > 59)
        return std::nullopt;
    std::array<std::string, 5> parts;
    for (int i = 0; i < 5; ++i)
        parts[i] = std::to_string(values[i]);
    return parts;
}

// Qt warns on every start that XDG_RUNTIME_DIR is not set (as under cron, sudo or a
// service) and picks a folder of its own, which serves the PDF as well. Said on every
// run, it would hide the messages that matter; everything else Qt says still goes out.
QtMessageHandler previousHandler = nullptr;

void quietAboutRuntimeDir(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        printError("%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The share of the samples done, on one line of the terminal that is written over as
// it grows; the line is cleared at the end.
class TerminalProgress {
public:
    explicit TerminalProgress(std::uint64_t total) : m_total(total) { (*this)(0); }
    ~TerminalProgress() {
        if (m_shown >= 0) std::fprintf(stderr, "\r%*s\r", 24, ""); // the progress line's own returns
    }
    bool operator()(std::uint64_t samples) {
        m_done += samples;
        const int percent =
            m_total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, m_done * 100 / m_total));
        if (percent != m_shown) {
            std::fprintf(stderr, "\rkeln-cli report: %3d %%", percent);
            std::fflush(stderr);
            m_shown = percent;
        }
        return true;
    }

private:
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    int m_shown = -1;
};

// What follows a --listing is its FIRST-LAST when it holds a dash after its first
// character ("12-40", "-5-3", also a mistyped "x-9", which gets its message) and is
// no option.
bool listingValue(const std::string& text) {
    return !text.starts_with("--") && text.find('-', 1) != std::string::npos;
}

// What the command line asks for.
struct ReportOptions {
    std::string recording, out, listing;
    bool listingOfRange = false; // a bare --listing: the samples of the range, or all of them
    std::optional<ElapsedRange> range;
    std::optional<std::string> date;
    ReportRequest request;
};

// The arguments into options; an exit status when they are wrong (the usage is shown).
std::optional<int> readArguments(const std::vector<std::string>& args, ReportOptions& o) {
    ReportRequest& request = o.request;
    request.curvePage = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--out") {
            if (!value(o.out)) return usageError("--out needs a file name");
        } else if (a == "--listing") {
            if (i + 1 < args.size() && listingValue(args[i + 1]))
                o.listing = args[++i];
            else
                o.listingOfRange = true;
        } else if (a == "--range") {
            std::string text, reason;
            if (!value(text)) return usageError("--range needs FROM-TO");
            if (!(o.range = parseElapsedRange(text, reason))) return usageError(reason.c_str());
        } else if (a == "--no-curves") {
            request.curvePage = false;
        } else if (a == "--economic") {
            request.economicPage = true;
        } else if (const std::optional<bool> taken = takeEconomicOption(args, i, request.economicSettings)) {
            if (!*taken) return usageError((a + " needs a number").c_str());
        } else if (a == "--org") {
            if (!value(request.organisation)) return usageError("--org needs a text");
        } else if (a == "--device") {
            if (!value(request.deviceNumber)) return usageError("--device needs a text");
        } else if (a == "--date") {
            std::string text;
            if (!value(text)) return usageError("--date needs \"YYYY-MM-DD HH:MM\"");
            o.date = text;
        } else if (a.starts_with("-") || !o.recording.empty()) {
            return usageError(("unexpected argument '" + a + "'").c_str());
        } else {
            o.recording = a;
        }
    }
    return std::nullopt;
}

// The options read as a whole: what is missing or cannot go together; an exit status
// when something is (the usage is shown).
std::optional<int> checkOptions(ReportOptions& o) {
    ReportRequest& request = o.request;
    if (o.recording.empty()) return usageError("no recording given");
    if (o.out.empty()) return usageError("--out FILE.pdf is required");
    if (!o.listing.empty()) {
        // FIRST-LAST: the dash after the first character, so that a first of -5 still reads.
        const auto dash = o.listing.find('-', 1);
        if (dash == std::string::npos) return usageError("--listing needs FIRST-LAST");
        request.listing = true;
        request.firstText = o.listing.substr(0, dash);
        request.lastText = o.listing.substr(dash + 1);
    }
    if (o.listingOfRange) request.listing = true;
    if (!request.curvePage && !request.listing && !request.economicPage)
        return usageError("nothing to print: --no-curves without --listing or --economic");
    if (const std::string refused = economicSettingsError(request.economicSettings); !refused.empty())
        return usageError(refused.c_str());
    return std::nullopt;
}

// PDF output needs Qt's font and painting machinery, but no screen. On Windows the
// offscreen platform finds fonts only in QT_QPA_FONTDIR, never in the system's Fonts
// folder, and would draw boxes for the text; the minimal platform with its fonts enabled
// takes them from Windows.
void prepareQtWithoutScreen() {
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    previousHandler = qInstallMessageHandler(quietAboutRuntimeDir);
}

// The recording's transformers into the state and, with --range, its stretch into the
// request; false when the range does not fit the recording (said on stderr). A
// recording that cannot be opened is named later by the job's checks.
bool takeRecordingFacts(const std::filesystem::path& path, ReportOptions& o, AppState& state) {
    RecordingReader reader;
    if (!reader.open(path)) return true;
    const RecordingHeader& h = reader.header();
    state.settings.ctRed = h.ctRed != 0 ? 1 : 0;
    state.settings.ctBlue = h.ctBlue != 0 ? 1 : 0;
    state.settings.ctYellow = h.ctYellow != 0 ? 1 : 0;
        if (!o.range) return true;
    const std::uint64_t n = reader.sampleCount();
    std::string error;
    const std::optional<SampleRange> samples = samplesInRange(*o.range, n, h.duration, error);
    if (!samples) {
        printError("keln-cli report: %s: %s\n", o.recording.c_str(), error.c_str());
        return false;
    }
    o.request.stretch = reportStretchOf(*o.range, *samples, n, h.duration);
    if (o.listingOfRange) {
        o.request.firstText = std::to_string(samples->first);
        o.request.lastText = std::to_string(samples->last);
    }
    return true;
}

// The test date: --date's, else the recording's modification time (empty boxes when
// there is none); false when --date is not a date.
bool takeDate(const ReportOptions& o, const std::string& recordingPath, ReportRequest& request) {
    if (o.date) {
        const auto parts = dateParts(*o.date);
        if (!parts) return false;
        request.date = *parts;
        return true;
    }
    const QDateTime modified = QFileInfo(QString::fromStdString(recordingPath)).lastModified();
    const int values[5] = {modified.date().year(), modified.date().month(), modified.date().day(),
                           modified.time().hour(), modified.time().minute()};
    for (int i = 0; i < 5; ++i)
        request.date[i] = modified.isValid() ? std::to_string(values[i]) : std::string();
    return true;
}

// Evaluates the recording while the documents are drawn into the PDF file, the progress
// on a terminal; the exit status.
int writeReport(ReportJob& job, const ReportOptions& o) {
    job.loadWhilePrinting();
    std::string error;
    if (!job.prepare(error)) {
        printError("keln-cli report: %s\n", error.c_str());
        return 1;
    }
    std::optional<TerminalProgress> progress;
    if (stderrIsTerminal()) {
        progress.emplace(job.samplesToEvaluate());
        job.setProgress([&progress](std::uint64_t samples) { return (*progress)(samples); });
    }
    QString reason;
    const bool written = writeReportPdf(job, QString::fromStdString(o.out), reason);
    progress.reset();
    if (!written) {
        printError("keln-cli report: %s\n", reason.toStdString().c_str());
        return 1;
    }
    if (job.trailerUnusable())
        printError("keln-cli report: note: %s: %s\n", o.recording.c_str(), kTrailerUnusableText);
    return 0;
}

} // namespace

int runReport(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printUsage(stdout);
        return 0;
    }
    ReportOptions o;
    if (const std::optional<int> status = readArguments(args, o)) return *status;
    if (const std::optional<int> status = checkOptions(o)) return *status;

    prepareQtWithoutScreen();
    static int argc = 1;
    static char name[] = "keln-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(pathFromUtf8(o.recording), ec);
    AppState state{DataFolder(path.parent_path())};
    state.recordingPath = pathToUtf8(path);
    if (!takeRecordingFacts(path, o, state)) return 1;
    if (!takeDate(o, state.recordingPath, o.request))
        return usageError("--date must be \"YYYY-MM-DD HH:MM\"");

    if (o.listingOfRange && !o.range)
        o.request.lastText = std::to_string(std::numeric_limits<std::int64_t>::max());
    ReportJob job(state, o.request);
    return writeReport(job, o);
}

} // namespace keln::cli
