/*
 * Packs and unpacks one library record. Byte 0 holds poles, then five reals of three bytes each at
 * offsets 1, 4, 7, 10 and 13: rated power, rated current, rated efficiency, no-load current and
 * no-load power. The rated voltage is not stored; it comes from the code.
 */
#include "motor/MotorLibraryRecord.h"

#include "base/MeterReal.h"

#include <cmath>
#include <cstring>

namespace keln {

MotorParameters motorParametersOf(const MotorLibraryRecordBytes& r, int code) {
    auto real = [&r](int at) { return DecodeMeterReal(r[at], r[at + 1], r[at + 2]); };
    MotorParameters m;
    m.poles = r[0];
    m.ratedPower = real(1);
    m.ratedCurrent = real(4);
    m.ratedEfficiency = real(7);
    m.noLoadCurrent = real(10);
    m.noLoadPower = real(13);
    m.ratedVoltage = ratedVoltageForCode(code);
    return m;
}

MotorLibraryRecordBytes motorRecordOf(const MotorParameters& motor) {
    MotorLibraryRecordBytes r{};
    // The builder checks poles first; anything else would not fit the byte.
    r[0] = motor.poles >= 0 && motor.poles <= 255 ? static_cast<std::uint8_t>(std::lround(motor.poles)) : 0;
    const float reals[5] = {motor.ratedPower, motor.ratedCurrent, motor.ratedEfficiency, motor.noLoadCurrent,
                            motor.noLoadPower};
    for (int i = 0; i < 5; ++i) {
        const auto bytes = EncodeMeterReal(reals[i]);
        std::memcpy(&r[1 + 3 * i], bytes.data(), 3);
    }
    return r;
}

} // namespace keln
