#pragma once

#include "acquisition/ReceiveBuffer.h"
#include "base/CurveScale.h"
#include "base/MotorParameters.h"
#include "base/Samples.h"
#include "motor/EconomicEvaluation.h"
#include "motor/ReplacementAdvice.h"
#include "platform/DataFolder.h"
#include "recording/RecordingIdentity.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keln {

// Codes of the connected current transformers: 4 x red + 2 x blue + yellow.
inline std::int16_t measurementMethodOf(int ctRed, int ctBlue, int ctYellow) {
    return static_cast<std::int16_t>(4 * ctRed + 2 * ctBlue + ctYellow);
}

// The energy sums of an evaluation after one of its samples: enough to go on evaluating
// the energies of the samples after it.
struct EnergyCheckpoint {
    double activePowerSum = 0;
    double reactivePowerSum = 0;
    double powerSampleCount = 0;
    float activeEnergy = 0;   // kWh
    float reactiveEnergy = 0; // kVarh
};
inline constexpr std::uint64_t kEnergyCheckpointStep = 256;

// The program's one shared state. One instance, owned by the application and handed
// to every window and procedure by reference.
struct AppState {
    explicit AppState(DataFolder folder = DataFolder(DataFolder::defaultDirectory()))
        : dataFolder(std::move(folder)), recordingPath(pathToUtf8(dataFolder.workingRecording())) {}

    DataFolder dataFolder;

    // Settings, persisted line by line in the settings file.
    std::int16_t commPort = 1;
    std::int16_t selectedCurve = 0;
    float runDuration = 10; // s
    float ctRatio = 1;
    float ptRatio = 1;
    float segmentHalfWidth = 5;
    std::int16_t ctRed = 1;
    std::int16_t ctBlue = 1;
    std::int16_t ctYellow = 1;

    // Derived from the settings.
    std::int16_t measurementMethod = 7;
    float savedRunDuration = 10;

    // Current recording (UTF-8). Empty is read as the working file.
    std::string recordingPath;

    // Reception run.
    bool keepReceiving = true;
    bool receiveFailed = false;
    float runStartTime = 0; // seconds since midnight
    float elapsedTime = 0;  // s
    // The run's received bytes with its read and write cursors; kept until the next run.
    ReceiveBuffer receiveBuffer;

    // Current sample.
    RawFrame frameValues{};
    DerivedSample currentSample{};

    // Statistics of the run (or of the recording's trailer).
    DerivedSample recordedMax{};
    DerivedSample recordedMin{};
    // Wider than the samples so that a run of days keeps an exact count and mean.
    double activePowerSum = 0;
    double reactivePowerSum = 0;
    double powerSampleCount = 0;
    float activeEnergy = 0;   // kWh
    float reactiveEnergy = 0; // kVarh

    // Outputs of SplitElapsedSeconds. Hours are 32-bit: a test may run for days.
    std::int32_t splitHours = 0;
    std::int16_t splitMinutes = 0;
    std::int16_t splitSeconds = 0;
    float splitHundredths = 0;

    // Motor under test.
    MotorParameters motor;
    bool motorDataValid = false;
    float motorRatedLoss = 0; // kW
    MotorOperatingPoint operatingPoint;

    // Results of the last recording load in the analysis window.
    std::uint64_t sampleCount = 0; // whole samples; wider than 16 bits: a day holds millions
    std::int16_t shownCurve = 0;
    std::array<CurveScale, 12> curveScales{}; // kCurveCount
    // The loaded recording's connected channels (its transformer flags), for the unbalances.
    std::array<bool, 3> loadedChannels{true, true, true};
    float timeGridStep = 0; // s
    // The energy sums after every kEnergyCheckpointStep-th sample of the last load, at
    // index k / kEnergyCheckpointStep (index 0: before the first sample). A sample's
    // energies are worked out from the checkpoint at or before it (loadedEnergies).
    std::vector<EnergyCheckpoint> energyCheckpoints;
    float efficiencyMax = 0;
    float efficiencyMin = 100;
    float loadRateMax = 0;
    float loadRateMin = 150;
    // Extremes of the voltage and current unbalance over the loaded samples (%).
    std::array<float, 2> unbalanceMax{};
    std::array<float, 2> unbalanceMin{};
    float totalActiveEnergy = 0;
    float totalReactiveEnergy = 0;
    // The economic evaluation's sums of the last completed load, fed sample by sample as
    // it went; it keeps the load rates, so that the evaluation window and the report apply
    // their settings. Nothing while a load runs or after one failed.
    std::optional<EconomicTally> economics;
    // The present motor's output while it ran, gathered by the same load: what the
    // replacement advice runs through the library's motors.
    std::optional<OutputPowerProfile> outputProfile;
    // The file the last completed load read, as it was when read: its results stand for
    // that file only. Nothing while a load runs or after one failed.
    std::optional<RecordingIdentity> loadedRecording;

    std::string workingRecordingPath() const { return pathToUtf8(dataFolder.workingRecording()); }
    void recomputeMeasurementMethod() { measurementMethod = measurementMethodOf(ctRed, ctBlue, ctYellow); }
};

} // namespace keln
