#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace keln {

class RecordingReader;

inline constexpr std::string_view kRecordingCsvHeader =
    "sample,elapsed_s,I1_A,U1_V,I2_A,U2_V,I3_A,U3_V,P_kW,Q_kvar,S_kVA,PF,Ea_Wh,Er_varh,motor_state,output_kW,"
    "efficiency_pct,load_rate_pct";

struct RecordingExportResult {
    bool ok = false;
    std::string error;
    std::uint64_t samples = 0;
    std::uint64_t notDerived = 0; // samples whose values were beyond arithmetic
};

// Writes the recording as CSV, one row per whole sample, evaluated as the analysis
// window evaluates it: sample k at k x duration / N, the sums started afresh, the motor
// data of the recording's header. A recording without its trailer gives all its whole
// samples; a damaged one is refused before anything is written, unless salvageDamaged
// asks for the whole samples that precede its damage. `write` takes the text piece by
// piece and returns false when it cannot.
RecordingExportResult exportRecordingCsv(RecordingReader& reader,
                                         const std::function<bool(std::string_view)>& write,
                                         bool salvageDamaged = false);

} // namespace keln
