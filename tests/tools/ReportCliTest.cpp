/*
 * Runs the command-line report tool end to end, as a separate process, and checks its exit status,
 * its stderr and the text taken back out of the PDF it writes. Most tests build a small recording
 * with writeFixture in a temporary directory, run "report" with some options, then split the
 * extracted text at form feeds to look at the curve page, the economic page or the listing on its
 * own. AsFromAUsersShell strips two Qt variables for the length of one run, so the tool must find
 * its platform and fonts alone. Further tests cover progress output, refused arguments and the
 * output paths the tool must not overwrite.
 */
#include "base/NumberText.h"
#include "support/PdfText.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingFixture.h"
#include "tools/CliRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

namespace keln {
namespace {

// A 20-sample recording of the example motor: running, with samples 5 and 6 idling.
std::filesystem::path writeFixture(const test::TempDir& dir, bool trailer = true) {
    // The name is non-ASCII so the path has to survive the command line, and the footer must show
    // it.
    const auto path = dir / "泵站.KLN";
    const RecordingHeader h = test::exampleHeader(3725, 3600);
    RecordingTrailer t;
    // The trailer's extremes (12.5 A, 369 V) differ from any sample's value, so a test can tell
    // whether a page took its extremes from the trailer or from the samples.
    t.maxima = {12.5f, 381, 7.2f, 11, 382, 4, 10, 379, 0.92f, 8, 0, 0};
    t.minima = {2.5f, 371, -0.5f, 3, 372, 1, 1, 369, 0.41f, 1, 0, 0};
    test::writeRecordingFile(
        path, h, 20,
        [](std::uint64_t k) {
            // All other samples are balancedSample(12, 6), which the listing shows as 12.000,
            // 380.000 and 6.000.
            return k == 5 || k == 6 ? test::balancedSample(3, 0.3f) : test::balancedSample(12, 6);
        },
        trailer ? std::optional<RecordingTrailer>(t) : std::nullopt);
    return path;
}

bool has(const std::string& text, const std::string& part) {
    // Plain substring search, so a part may match anywhere, even inside a longer number.
    return text.find(part) != std::string::npos;
}

// While it lives, the programs started by the test get no QT_QPA_PLATFORM and no
// QT_QPA_FONTDIR (which the tests' own environment sets), as from a user's shell: the
// report chooses its platform, and finds its fonts, itself.
class AsFromAUsersShell {
public:
    // Each variable's old value is saved before it is unset, in kNames order, with nullopt for one
    // that was not set, so the destructor can put back exactly what was there.
    AsFromAUsersShell() {
        for (const char* name : kNames) {
#ifdef _WIN32
            const std::wstring wide(name, name + std::strlen(name));
            // A 32768-wide-character buffer; a returned size of 0 is recorded as unset, and only
            // the first size characters are kept.
            std::wstring value(32768, L'\0');
            const DWORD size = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
            m_saved.push_back(size ? std::optional<std::string>(pathToUtf8(value.substr(0, size))) : std::nullopt);
            SetEnvironmentVariableW(wide.c_str(), nullptr);
#else
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
#endif
        }
    }
    ~AsFromAUsersShell() {
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            // A variable that was unset before stays unset; only saved values are written back.
            if (!m_saved[i]) continue;
#ifdef _WIN32
            const std::wstring wide(kNames[i], kNames[i] + std::strlen(kNames[i]));
            SetEnvironmentVariableW(wide.c_str(), pathFromUtf8(*m_saved[i]).c_str());
#else
            ::setenv(kNames[i], m_saved[i]->c_str(), 1);
#endif
        }
    }
    // Copying is deleted so that no two objects restore the same variables.
    AsFromAUsersShell(const AsFromAUsersShell&) = delete;
    AsFromAUsersShell& operator=(const AsFromAUsersShell&) = delete;

private:
    static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "QT_QPA_FONTDIR"};
    // Indexed in step with kNames.
    std::vector<std::optional<std::string>> m_saved;
};

TEST(ReportCliTest, WritesBothDocumentsWithSearchableChineseText) {
    test::TempDir dir;
    const auto recording = writeFixture(dir);
    const auto pdf = dir / "report.pdf";
    // Made before runCli so that the child process starts without the two variables.
    const AsFromAUsersShell userShell;
    const auto r = test::runCli({"report", recording.string(), "--out", pdf.string(), "--listing", "1-20",
                                 "--org", "东方水泵厂", "--device", "泵-07", "--date", "2024-03-05 09:07"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = test::pdfText(pdf);
    // One page of curves and one of the listing.
    EXPECT_EQ(test::pdfPages(text), 2) << text;
    // The curve page first: titles with their extremes, the footer's energies and identification.
    const std::string curves = text.substr(0, text.find('\f'));
    for (const char* part :
         {"电流曲线", "电压曲线", "功率因数曲线", "效率曲线", "负载率曲线", "最大值", "12.500", "369.000",
          "累计时间", "有功电量", "无功电量", "W·h", "Var·h", "东方水泵厂", "泵-07", "2024", "泵站.KLN"})
        EXPECT_TRUE(has(curves, part)) << part << "\n" << curves;
    // The listing after it: heading, rows and the closing line.
    const std::string listing = text.substr(text.find('\f') + 1);
    // The organisation is checked here too, since the listing page repeats it.
    for (const char* part : {"序号", "负载率", "kVar", "END", "东方水泵厂"})
        EXPECT_TRUE(has(listing, part)) << part << "\n" << listing;
    // Row 7: 12 A at 380 V, 6 kW.
    EXPECT_TRUE(has(listing, "12.000")) << listing;
    EXPECT_TRUE(has(listing, "380.000")) << listing;
    EXPECT_TRUE(has(listing, "6.000")) << listing;
}

// --range prints the curve page of the stretch, named on it; a bare --listing lists the
// samples whose elapsed time lies in the range: 186.25 s apart, samples 3 to 12 lie in
// 9 to 40 minutes.
TEST(ReportCliTest, ARangePrintsItsStretchAndListsItsSamples) {
    test::TempDir dir;
    const auto recording = writeFixture(dir);
    const auto pdf = dir / "range.pdf";
    const auto r = test::runCli(
        {"report", recording.string(), "--range", "0:09:00-2400", "--listing", "--out", pdf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = test::pdfText(pdf);
    ASSERT_EQ(test::pdfPages(text), 2) << text;
    const std::string curves = text.substr(0, text.find('\f'));
    // Beginning 0:09:00 is 540 s and the end, given as 2400, is 40:00; the 1860 s span over the
    // 3725 s of 20 × 186.25 s is 49.9%.
    EXPECT_TRUE(has(curves, "显示 0:09:00.0 至 0:40:00.0（时长 0:31:00.0，全程的 49.9%）")) << curves;
    // Samples 3 to 12 run at 12 A but 5 and 6, which idle at 3 A; the whole run's title says 12.5.
    EXPECT_TRUE(has(curves, "12.000")) << curves;
    // Seeing 12.000 but not 12.500 shows the title took its maximum from the stretch's samples and
    // not from the trailer.
    EXPECT_FALSE(has(curves, "12.500")) << curves;
    const std::string listing = text.substr(text.find('\f') + 1);
    // The text reads column by column: the numbers under 序号 are the rows.
    std::vector<int> rows;
    // Reading starts at the 序号 heading; the first getline drops the heading line itself.
    std::istringstream lines(listing.substr(listing.find("序号")));
    std::string line;
    std::getline(lines, line);
    // The loop stops at the first line that does not begin with a number, which ends the column.
    for (int number = 0; std::getline(lines, line) && std::istringstream(line) >> number;)
        rows.push_back(number);
    // 540 / 186.25 ≈ 2.9 and 2400 / 186.25 ≈ 12.9, so steps 3 through 12 fall inside, including
    // idle samples 5 and 6.
    EXPECT_EQ(rows, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << listing;
}

TEST(ReportCliTest, ListingOnlyAndTheRecordingsOwnEvaluation) {
    test::TempDir dir;
    // Without its trailer: the extremes come from the samples, as the analysis window takes them.
    const auto recording = writeFixture(dir, false);
    const auto pdf = dir / "listing.pdf";
    const auto r = test::runCli(
        {"report", recording.string(), "--out", pdf.string(), "--listing", "3-8", "--no-curves"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = test::pdfText(pdf);
    // With --no-curves only the listing page is left, and it still ends with its closing line.
    EXPECT_EQ(test::pdfPages(text), 1);
    EXPECT_FALSE(has(text, "电流曲线"));
    EXPECT_TRUE(has(text, "END"));
}

TEST(ReportCliTest, TheEconomicEvaluationAsAPageOfItsOwn) {
    test::TempDir dir;
    const auto recording = writeFixture(dir);
    const auto pdf = dir / "economic.pdf";
    auto r = test::runCli({"report", recording.string(), "--out", pdf.string(), "--economic", "--kq", "0.05",
                           "--listing", "1-3", "--device", "泵-07"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = test::pdfText(pdf);
    ASSERT_EQ(test::pdfPages(text), 3) << text;
    // Curves, then the evaluation, then the listing.
    const std::string page =
        text.substr(text.find('\f') + 1, text.find('\f', text.find('\f') + 1) - text.find('\f'));
    for (const char* part : {"电动机经济运行评价", "评价：", "综合经济负载率", "0.05 kW/kvar", "运行时间分布",
                             "负载率 β", "泵-07", "供电质量：电压不平衡度", "电流不平衡度 平均", "降额系数"})
        EXPECT_TRUE(has(page, part)) << part << "\n" << page;
    EXPECT_FALSE(has(page, "序号"));
    // A "nan" here would mean some figure on the page came from a division with nothing to divide.
    EXPECT_FALSE(has(page, "nan"));

    // The same output path is written again; without --kq the page states 0.1 kW/kvar.
    r = test::runCli({"report", recording.string(), "--out", pdf.string(), "--economic", "--no-curves"});
    ASSERT_EQ(r.status, 0) << r.err;
    text = test::pdfText(pdf);
    EXPECT_EQ(test::pdfPages(text), 1);
    EXPECT_TRUE(has(text, "0.1 kW/kvar")) << text;
}

TEST(ReportCliTest, ATrailerOfExtremesThatAreNotFiniteIsReplacedAndNamed) {
    test::TempDir dir;
    const auto path = dir / "nan.KLN";
    const RecordingHeader h = test::exampleHeader(3725, 3600);
    RecordingTrailer nans;
    // Every maximum and minimum is NaN, so the whole trailer must be rejected.
    nans.maxima.fill(std::numeric_limits<float>::quiet_NaN());
    nans.minima = nans.maxima;
    ASSERT_TRUE(test::writeRecordingFile(
        path, h, 4, [](std::uint64_t k) { return test::balancedSample(10.0f + static_cast<float>(k), 6); },
        nans));
    const auto pdf = dir / "nan.pdf";
    const auto r = test::runCli({"report", path.string(), "--out", pdf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The rejection is named both on stderr and in the PDF, and the run still succeeds.
    EXPECT_TRUE(has(r.err, kTrailerUnusableText)) << r.err;
    const std::string text = test::pdfText(pdf);
    EXPECT_TRUE(has(text, kTrailerUnusableText)) << text;
    // The extremes from the samples: 11..14 A.
    EXPECT_TRUE(has(text, "14.000 A")) << text;
    EXPECT_TRUE(has(text, "11.000 A")) << text;
}

// On a terminal the share done grows on one line, which is cleared at the end; into a
// file or a pipe nothing of it is written.
TEST(ReportCliTest, ShowsProgressOnlyOnATerminal) {
    test::TempDir dir;
    const auto recording = dir / "long.KLN";
    const RecordingHeader h = test::exampleHeader(100);
    // 3000 samples, so that progress is reported several times.
    ASSERT_TRUE(test::writeRecordingFile(
        recording, h, 3000, [](std::uint64_t) { return test::balancedSample(12, 6); }, std::nullopt));
    const auto pdf = dir / "report.pdf";
    const auto r = test::runCli({"report", recording.string(), "--listing", "1-20", "--out", pdf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // runCli captures stderr, which is not a terminal, so nothing of the progress may appear
    // there.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::pdfPages(test::pdfText(pdf)), 2);

#ifdef _WIN32
    GTEST_SKIP() << "the progress on a terminal: " << test::kNoPseudoTerminal;
#else
    // Removed first, so the page count at the end proves the terminal run wrote the PDF anew.
    std::filesystem::remove(pdf);
    test::PseudoTerminal terminal;
    // Only stderr goes to the pseudo-terminal; the paths are put in single quotes for the shell.
    const std::string command = "'" + test::cliPath() + "' report '" + recording.string() +
                                "' --listing 1-20 --out '" + pdf.string() + "' 2>'" + terminal.slavePath() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = terminal.readAvailable();
    // 3000 samples of the curve page and 20 rows, told every 256: 0 %, 8 %, ... 93 %.
    EXPECT_TRUE(has(shown, "\rkeln-cli report:   0 %")) << shown;
    EXPECT_TRUE(has(shown, "\rkeln-cli report:   8 %")) << shown;
    EXPECT_TRUE(has(shown, "\rkeln-cli report:  93 %")) << shown;
    ASSERT_GE(shown.size(), 2u);
    // The progress line ends cleared: the last two characters are a space and a carriage return.
    EXPECT_EQ(shown.substr(shown.size() - 2), " \r") << shown;
    EXPECT_EQ(test::pdfPages(test::pdfText(pdf)), 2);
#endif
}

TEST(ReportCliTest, RefusesWhatCannotBePrinted) {
    test::TempDir dir;
    const auto recording = writeFixture(dir);
    { std::ofstream(dir / "short.KLN", std::ios::binary) << "1234567"; }
    struct Case {
        std::vector<std::string> args;
        // Exit status 1 for a run refused after reading its input, 2 for arguments that cannot be
        // parsed, as the cases below show.
        int status;
        const char* message;
    } cases[] = {
        {{"report", (dir / "missing.KLN").string(), "--out", (dir / "a.pdf").string()}, 1, "不存在"},
        {{"report", (dir / "short.KLN").string(), "--out", (dir / "a.pdf").string()}, 1, "short.KLN"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--listing", "x-9"},
         1,
         "起始序号"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--range", "1:00:00-0:30:00"},
         1,
         "reversed"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--range", "4000-5000"},
         1,
         "outside the recording"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--range", "1,5-9"}, 2, "1,5-9"},
        {{"report", recording.string()}, 2, "--out"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--date", "2024-13-01 10:00"},
         2,
         "--date"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--economic", "--kq", "0,05"},
         2,
         "--kq"},
        {{"report", recording.string(), "--out", (dir / "a.pdf").string(), "--economic", "--hours", "9000"},
         2,
         "8784"},
    };
    for (const Case& c : cases) {
        const auto r = test::runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        // After each case no output file may exist, so no refused run leaves a partial PDF.
        EXPECT_FALSE(std::filesystem::exists(dir / "a.pdf"));
    }
}

// The PDF never replaces the recording, a device or a read-only file; cut off by the
// file-size limit it leaves nothing; and an environment without XDG_RUNTIME_DIR (cron,
// sudo) gets no warning about it.
TEST(ReportCliTest, WritesOnlyWhereAFileMayBeReplaced) {
    test::TempDir dir;
    const auto recording = writeFixture(dir);
    const std::string bytes = test::readText(recording);
    std::ofstream(dir / "old.pdf") << "old";
    // Owner-read only, so replacing it must be refused as read-only.
    std::filesystem::permissions(dir / "old.pdf", std::filesystem::perms::owner_read);
    struct Case {
        std::filesystem::path out;
        const char* reason;
    };
    std::vector<Case> cases = {{recording, "正在读取的文件本身"}, {dir / "old.pdf", "只读"}};
#ifndef _WIN32
    // The link's target is relative to the directory, so it resolves to the recording itself and
    // must be refused just as the recording is.
    std::filesystem::create_symlink(recording.filename(), dir / "link.pdf");
    cases.push_back({dir / "link.pdf", "正在读取的文件本身"});
    cases.push_back({"/dev/null", "设备"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.string());
        const auto r = test::runCli({"report", recording.string(), "--out", c.out.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.err, c.reason)) << r.err;
        // The message also names the refused path's file name.
        EXPECT_TRUE(has(r.err, c.out.filename().string())) << r.err;
    }
    // After all refusals the recording and old.pdf still hold their original bytes.
    EXPECT_EQ(test::readText(recording), bytes);
    EXPECT_EQ(test::readText(dir / "old.pdf"), "old");
#ifndef _WIN32
    // /dev/null must still be a character device, not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    test::TempDir capture;
    const auto pdf = dir / "report.pdf";
    // ulimit -f sets the shell's file-size limit for the tool it execs; the cut-off run must fail
    // with status 1 and say so.
    const auto cut = test::runShell("ulimit -f 16; exec '" + test::cliPath() + "' report '" +
                                        recording.string() + "' --out '" + pdf.string() + "' --listing 1-20",
                                    capture.path());
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_TRUE(has(cut.err, "文件超过了系统允许的大小")) << cut.err;
    // XDG_RUNTIME_DIR is unset only in this shell; the run must succeed with nothing on stderr.
    const auto quiet = test::runShell("unset XDG_RUNTIME_DIR; exec '" + test::cliPath() + "' report '" +
                                          recording.string() + "' --out '" + pdf.string() + "'",
                                      capture.path());
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    std::vector<std::string> left;
    // Any file ending in .tmp left in the directory would be debris from an earlier run, including
    // the one cut off by the size limit.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".tmp") left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
#endif
}

} // namespace
} // namespace keln
