#pragma once

#include "base/MotorParameters.h"
#include "motor/MotorLibrary.h"

namespace keln {

// The seven motor values of a record: poles and the five reals decoded, the rated
// voltage from the code.
MotorParameters motorParametersOf(const MotorLibraryRecordBytes& record, int code);
// The inverse for the library builder; poles is a whole number 0..255.
MotorLibraryRecordBytes motorRecordOf(const MotorParameters& motor);

} // namespace keln
