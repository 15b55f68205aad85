/*
 * Turns what the user entered into motor data. A code of 0 takes the seven typed values, a code
 * from 1 to kHighestMotorCode reads that record from the library data file, and any other code is
 * refused. takeMotorData reports which happened through MotorDataTaken, and acceptMotorData loads
 * complete values into the MotorUnderTest.
 */
#include "motor/MotorSelection.h"

#include "base/NumberText.h"
#include "motor/MotorLibrary.h"
#include "motor/MotorLibraryRecord.h"
#include "motor/MotorModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keln {

std::optional<long long> motorCodeOf(std::string_view text) {
    const std::optional<double> value = parseDecimal(text);
    if (!value) return std::nullopt;
    // Far outside any code; kept finite so the conversion below is defined.
    const double limit = 1e15;
    // nearbyint rounds under the current rounding mode, to nearest-even by default, so "2.6" gives
    // 3 and "2.5" gives 2.
    return static_cast<long long>(std::nearbyint(std::clamp(*value, -limit, limit)));
}

// Text that does not parse becomes 0, a figure the completeness check counts as not given.
float typedMotorValue(std::string_view text) { return parseReal(text).value_or(0); }

bool acceptMotorData(MotorUnderTest& motor, const MotorParameters& values) {
    if (!values.complete()) {
        // Only valid is cleared; the previous parameters stay in the motor.
        motor.valid = false;
        return false;
    }
    motor = MotorUnderTest::of(values);
    return true;
}

void clearMotorData(MotorUnderTest& motor) {
    motor.valid = false;
    motor.parameters = {};
}

MotorDataTaken takeMotorData(MotorUnderTest& motor, const std::filesystem::path& dataFile,
                             std::string_view codeText, const std::array<std::string, 7>& typed) {
    MotorDataTaken taken;
    const std::optional<long long> code = motorCodeOf(codeText);
    // An unparsable or out-of-range code returns taken as default-constructed, with motor left as
    // it was.
    if (!code || *code < 0 || *code > kHighestMotorCode) return taken;

    if (*code == 0) {
        std::array<float, 7> values{};
        for (int i = 0; i < 7; ++i)
            values[i] = typedMotorValue(typed[i]);
        taken.values = MotorParameters::fromValues(values);
    } else {
        const int c = static_cast<int>(*code);
        const MotorRecordRead record = readMotorRecord(dataFile, c);
        // The motor is left as it was, as for an out-of-range code.
        if (record.status == MotorRecordRead::Status::BeyondEnd)
            return taken; // the library has no such motor: a code error to the user
        if (record.status == MotorRecordRead::Status::Unreadable) {
            motor.valid = false;
            taken.outcome = MotorDataTaken::Outcome::Unreadable;
            taken.problem = record.problem;
            return taken;
        }
        taken.fromLibrary = true;
        taken.values = motorParametersOf(record.bytes, c);
    }
    taken.outcome = acceptMotorData(motor, taken.values) ? MotorDataTaken::Outcome::Accepted
                                                         : MotorDataTaken::Outcome::Incomplete;
    return taken;
}

} // namespace keln
