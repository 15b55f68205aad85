#pragma once

#include "motor/EconomicSettings.h"
#include "platform/DataFolder.h"

#include <string>

namespace keln {

// The economic evaluation's settings in the data folder's own INI file, group
// "economic". A missing file, key or unusable value reads as its default, so a file
// edited by hand never stops the evaluation. A file that cannot be read (a folder, a
// named pipe, no permission) gives the defaults too, with the reason in *error.
EconomicSettings readEconomicSettings(const DataFolder& folder, std::string* error = nullptr);

// Writes the settings (numbers with a point, whatever the locale; the tolerance as
// "auto" when it follows the rated power), the rest of the file as it is on the disk.
// False with a Chinese reason when the file cannot be written; the file then keeps what
// it held and nothing of these settings waits to be written later.
bool writeEconomicSettings(const DataFolder& folder, const EconomicSettings& settings, std::string& error);

} // namespace keln
