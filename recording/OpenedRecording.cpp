#include "recording/OpenedRecording.h"

#include "platform/DataFolder.h"

#include <cmath>

namespace keln {

namespace {
std::optional<std::int16_t> flagOf(float value) {
    const float rounded = std::nearbyint(value); // halves to even
    if (rounded == 0.0f || rounded == 1.0f) return static_cast<std::int16_t>(rounded);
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
    const auto flags = transformerFlagsOf(reader.header());
    if (!flags) {
        error = "文件“" + pathToUtf8(path) + "”不是本程序的记录文件：其中的互感器使用状态不是 0 或 1。";
        return std::nullopt;
    }
    // A motor value beyond arithmetic (a corrupt header) is taken as missing, as 0 says:
    // it must not reach the library window's boxes or the next run's header.
    auto values = reader.header().motor.values();
    for (float& v : values)
        if (!std::isfinite(v)) v = 0;
    return OpenedRecording{MotorParameters::fromValues(values), *flags};
}

} // namespace keln
