#pragma once

#include "motor/EconomicSettings.h"
#include "platform/DataFolder.h"

#include <string>

namespace keln {

// The economic evaluation's settings in the data folder's own INI file, group
// "economic". A missing file, key or unusable value reads as its default, so a file
// edited by hand never stops the evaluation.
EconomicSettings readEconomicSettings(const DataFolder& folder);

// Writes the settings (numbers with a point, whatever the locale; the tolerance as
// "auto" when it follows the rated power). False with a Chinese reason when the file
// cannot be written.
bool writeEconomicSettings(const DataFolder& folder, const EconomicSettings& settings, std::string& error);

} // namespace keln
