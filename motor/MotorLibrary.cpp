#include "motor/MotorLibrary.h"

#include "base/NumberText.h"
#include "base/Utf8Text.h"
#include "motor/MotorLibrarySet.h"
#include "motor/TextEncoding.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace keln {

namespace {

// The whole file, or a problem naming it.
bool readLibraryFile(const std::filesystem::path& path, const char* what, std::string& bytes,
                     std::string& problem) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        problem = std::string("找不到") + what + quotedPath(path) + "。";
        return false;
    }
    std::string reason;
    if (!readWholeFile(path, bytes, &reason)) {
        problem = std::string("无法读取") + what + quotedPath(path) + "：" + reason + "。";
        return false;
    }
    return true;
}

// Lines of a text file as the user's editor shows them: a final line break ends the
// last line rather than starting an empty one.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The text field at the end of a line; quotes around it, as list output writes them,
// are not part of the text.
std::string textField(std::string_view s) {
    s = trimmedLibraryText(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

std::optional<int> wholeNumber(std::string_view s) {
    const std::optional<double> value = parseDecimal(s);
    if (!value || *value != std::floor(*value) || std::fabs(*value) > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

// Two whole numbers and the rest of the line.
bool splitNumberedLine(std::string_view line, int& a, int& b, std::string& rest) {
    const std::size_t c1 = line.find(',');
    if (c1 == std::string_view::npos) return false;
    const std::size_t c2 = line.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    const auto first = wholeNumber(line.substr(0, c1));
    const auto second = wholeNumber(line.substr(c1 + 1, c2 - c1 - 1));
    if (!first || !second) return false;
    a = *first;
    b = *second;
    rest = textField(line.substr(c2 + 1));
    return true;
}

// Collects bad lines into one sentence for the user.
class BadLines {
public:
    void add(std::size_t line) {
        if (m_count++ == 0) m_first = line;
    }
    std::string describe(const char* what, const std::filesystem::path& path, const char* consequence) const {
        if (m_count == 0) return {};
        std::string text = std::string(what) + quotedPath(path) + "第 " + std::to_string(m_first) + " 行";
        if (m_count > 1) text += "等 " + std::to_string(m_count) + " 行";
        return text + "格式不对，" + consequence;
    }

private:
    std::size_t m_first = 0;
    std::size_t m_count = 0;
};

constexpr const char* kCategoryFileName = "电机参数分类文件";
constexpr const char* kIndexFileName = "电机型号索引文件";
constexpr const char* kDataFileName = "电机技术数据文件";

} // namespace

std::string_view trimmedLibraryText(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

namespace {

// One line of a library file: two whole numbers and a text, where it has that form.
struct LibraryLine {
    bool blank = false;
    bool valid = false;
    int first = 0, second = 0;
    std::string text;
};

// The lines of a library file in whichever encoding it was saved; false, with the
// problem naming the file, when it cannot be read.
bool readLibraryLines(const std::filesystem::path& path, const char* what, std::vector<LibraryLine>& lines,
                      std::string& problem) {
    std::string bytes;
    if (!readLibraryFile(path, what, bytes, problem)) return false;
    const DecodedText text = decodeTextFile(bytes);
    for (const std::string_view line : splitLines(text.utf8)) {
        LibraryLine& read = lines.emplace_back();
        read.blank = trimmedLibraryText(line).empty();
        read.valid = splitNumberedLine(line, read.first, read.second, read.text);
    }
    return true;
}

} // namespace

MotorCategoryFile readMotorCategoryFile(const std::filesystem::path& path) {
    MotorCategoryFile result;
    if (result.problem = motorLibrarySetProblem(path.parent_path()); !result.problem.empty()) return result;
    std::vector<LibraryLine> lines;
    if (!readLibraryLines(path, kCategoryFileName, lines, result.problem)) return result;
    BadLines bad;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LibraryLine& line = lines[i];
        if (line.blank) continue; // an empty line holds no category
        if (!line.valid || line.first < 1) {
            bad.add(i + 1);
            continue;
        }
        result.categories.push_back({line.first, line.second, std::move(line.text)});
    }
    result.problem = bad.describe(kCategoryFileName, path, "这些类别未列出。");
    return result;
}

MotorIndexFile readMotorIndexFile(const std::filesystem::path& path) {
    MotorIndexFile result;
    if (result.problem = motorLibrarySetProblem(path.parent_path()); !result.problem.empty()) return result;
    std::vector<LibraryLine> lines;
    if (!readLibraryLines(path, kIndexFileName, lines, result.problem)) return result;
    result.lines.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].valid) continue;
        result.lines[i] = {true, {lines[i].first, lines[i].second, std::move(lines[i].text)}};
    }
    return result;
}

MotorCategoryModels modelsOfCategory(const MotorIndexFile& index, const MotorCategory& category,
                                     const std::filesystem::path& indexPath) {
    MotorCategoryModels result;
    BadLines bad;
    const long long available = static_cast<long long>(index.lines.size());
    const long long last = std::min<long long>(category.last, available);
    for (long long n = std::max(category.first, 1); n <= last; ++n) {
        const MotorIndexFile::Line& line = index.lines[static_cast<std::size_t>(n - 1)];
        if (line.valid)
            result.models.push_back(line.entry);
        else
            bad.add(static_cast<std::size_t>(n));
    }
    result.problem = bad.describe(kIndexFileName, indexPath, "这些型号未列出。");
    if (category.last > available && category.last >= category.first) {
        if (!result.problem.empty()) result.problem += "\n";
        result.problem += std::string(kIndexFileName) + quotedPath(indexPath) + "只有 " +
                          std::to_string(available) + " 行，类别“" + shortenedText(displayText(category.name)) + "”要求第 " +
                          std::to_string(category.first) + " 至 " + std::to_string(category.last) + " 行。";
    }
    return result;
}

std::string modelListText(int n, const std::string& model) {
    const std::string number = std::to_string(n);
    const std::size_t pad = number.size() < 3 ? 3 - number.size() : 0;
    return std::string(pad, ' ') + "(" + number + ")." + model;
}

float ratedVoltageForCode(int code) {
    struct Range {
        int last;
        float volts;
    };
    static constexpr Range kRanges[] = {
        {4874, 380}, {5151, 3000}, {5154, 3300}, {6894, 6000},   {6896, 6600},   {6915, 10000}, {6922, 110},
        {6924, 115}, {6931, 220},  {6932, 230},  {6933, 283.5f}, {6934, 253.5f}, {6935, 100},
    };
    if (code < 1) return 0;
    for (const Range& r : kRanges)
        if (code <= r.last) return r.volts;
    return 0;
}

MotorRecordRead readMotorRecord(const std::filesystem::path& dataFile, int code) {
    MotorRecordRead result;
    if (result.problem = motorLibrarySetProblem(dataFile.parent_path()); !result.problem.empty()) return result;
    std::error_code ec;
    if (!std::filesystem::exists(dataFile, ec)) {
        result.problem = std::string("找不到") + kDataFileName + quotedPath(dataFile) + "。";
        return result;
    }
    std::string reason;
    std::FILE* file = openFile(dataFile, "rb", &reason);
    const auto size = file ? std::filesystem::file_size(dataFile, ec) : 0;
    if (!file || ec) {
        if (file) std::fclose(file);
        result.problem = std::string("无法读取") + kDataFileName + quotedPath(dataFile) +
                         (file ? "。" : "：" + reason + "。");
        return result;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(code - 1) * kMotorRecordBytes;
    if (code < 1 || offset + kMotorRecordBytes > size) {
        std::fclose(file);
        result.status = MotorRecordRead::Status::BeyondEnd;
        result.problem = std::string(kDataFileName) + quotedPath(dataFile) + "中没有编码 " +
                         std::to_string(code) + " 的数据。";
        return result;
    }
    const bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fread(result.bytes.data(), 1, result.bytes.size(), file) == result.bytes.size();
    std::fclose(file);
    if (!ok) {
        result.bytes = {};
        result.problem = std::string("无法读取") + kDataFileName + quotedPath(dataFile) + "。";
        return result;
    }
    result.status = MotorRecordRead::Status::Ok;
    return result;
}

} // namespace keln
