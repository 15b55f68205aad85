/*
 * Turns a recording's header into what the Open command takes over. readRecordingForOpen opens the
 * file with a RecordingReader, turns its three transformer flags from reals into integers through
 * transformerFlagsOf, and packs them with the motor data, completeness and length;
 * damagedOpenQuestion phrases the question asked before a damaged file's header is used.
 */
#include "recording/OpenedRecording.h"

#include "base/NumberText.h"
#include "platform/DataFolder.h"

#include <cmath>

namespace keln {

namespace {
std::optional<std::int16_t> flagOf(float value) {
    // Only the two exact values pass: -0.0 compares equal to 0 and becomes 0, while 0.5 or 2 give
    // nothing.
    if (value == 0.0f || value == 1.0f) return static_cast<std::int16_t>(value);
    return std::nullopt; // also NaN
}
} // namespace

std::optional<TransformerFlags> transformerFlagsOf(const RecordingHeader& header) {
    const auto red = flagOf(header.ctRed), blue = flagOf(header.ctBlue), yellow = flagOf(header.ctYellow);
    if (!red || !blue || !yellow) return std::nullopt;
    return TransformerFlags{*red, *blue, *yellow};
}

std::optional<OpenedRecording> readRecordingForOpen(const std::filesystem::path& path, std::string& error) {
    RecordingReader reader;
    if (!reader.open(path)) {
        error = reader.error();
        return std::nullopt;
    }
    // RecordingReader::open has already refused flags other than 0 or 1 through
    // implausibleHeaderReason, whose test is the same as flagOf's, so this branch cannot be taken
    // after a successful open.
    const auto flags = transformerFlagsOf(reader.header());
    if (!flags) {
        error = "文件“" + pathToUtf8(path) + "”不是本程序的记录文件：其中的互感器使用状态不是 0 或 1。";
        return std::nullopt;
    }
    return OpenedRecording{reader.header().motor, *flags, reader.completeness(), reader.fileBytes()};
}

std::string damagedOpenQuestion(const std::filesystem::path& path, const OpenedRecording& opened) {
    const auto flag = [](std::int16_t f) { return f ? "接" : "未接"; };
    return "记录文件" + quotedPath(path) + "已损坏：其长度 " + std::to_string(opened.fileBytes) +
           " 字节既不是完整的记录，也不是缺少结尾记录的记录，其文件头也可能有误。\n仍要打开它吗？"
           "打开后其中的电机数据（" + formatShortest(opened.motor.ratedPower) + " kW）和互感器使用状态（红相" +
           flag(opened.flags.red) + "、蓝相" + flag(opened.flags.blue) + "、黄相" + flag(opened.flags.yellow) +
           "）将写入设置。";
}

} // namespace keln
