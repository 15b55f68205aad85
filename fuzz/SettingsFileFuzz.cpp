// A settings file of any bytes: the values taken from it are ones the settings dialog
// would accept, a byte-order mark in front changes nothing, and the file the program
// writes back reads back without a bad line and with the values it was written from.
#include "FuzzSupport.h"

#include "app/AppState.h"
#include "app/SettingsFile.h"
#include "app/SettingsInput.h"
#include "base/NumberText.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using keln::Settings;
using keln::SettingsReadResult;
using keln::fuzz::expect;

SettingsReadResult readFile(keln::AppState& state, std::string_view bytes) {
    keln::fuzz::writeFile(state.dataFolder.settingsFile(), bytes);
    return ReadSettingsFile(state);
}

// The file keeps seven significant digits of a real.
bool closeEnough(float written, float read) {
    return std::fabs(written - read) <= 1e-6f * std::fabs(written) + std::numeric_limits<float>::denorm_min();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = keln::fuzz::textOf(data, size);
    keln::AppState state{keln::DataFolder(keln::fuzz::scratch().path())};
    const SettingsReadResult result = readFile(state, text);
    const Settings s = state.settings;
    expect(result.status == (result.badLines.empty() ? SettingsReadResult::Status::Read
                                                     : SettingsReadResult::Status::Damaged),
           "a file is damaged exactly when it has bad lines");

    // Out-of-range lines are bad lines: what is taken passes the dialog's own checks.
    keln::SettingsInput boxes{"0", "0", keln::formatShortest(s.runDuration), keln::formatShortest(s.ctRatio),
                              keln::formatShortest(s.ptRatio)};
    expect(keln::checkSettingsInput(boxes).ok, "the duration and ratios taken are ones the dialog accepts");
    for (std::int16_t flag : {s.ctRed, s.ctBlue, s.ctYellow})
        expect(flag == 0 || flag == 1, "a transformer flag taken is 0 or 1");

    // The same file with and without a byte-order mark (one of the two is the input).
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const std::string_view body = text.starts_with(kBom) ? text.substr(kBom.size()) : text;
    if (!body.starts_with(kBom)) {
        keln::AppState other{keln::DataFolder(keln::fuzz::scratch().path())};
        const SettingsReadResult otherResult = readFile(
            other, body.size() == text.size() ? std::string(kBom) + std::string(body) : std::string(body));
        expect(other.settings == s && otherResult.badLines == result.badLines,
               "a byte-order mark in front changes nothing");
    }

    expect(WriteSettingsFile(state), "the settings are written back");
    keln::AppState again{keln::DataFolder(keln::fuzz::scratch().path())};
    const SettingsReadResult reread = ReadSettingsFile(again);
    const Settings r = again.settings;
    expect(reread.status == SettingsReadResult::Status::Read && reread.badLines.empty(),
           "a file written back has no bad line");
    expect(r.commPort == s.commPort && r.selectedCurve == s.selectedCurve && r.ctRed == s.ctRed &&
               r.ctBlue == s.ctBlue && r.ctYellow == s.ctYellow,
           "whole numbers read back as written");
    expect(closeEnough(s.runDuration, r.runDuration) && closeEnough(s.ctRatio, r.ctRatio) &&
               closeEnough(s.ptRatio, r.ptRatio) && closeEnough(s.segmentHalfWidth, r.segmentHalfWidth),
           "reals read back as written");
    return 0;
}
