#pragma once

namespace keln {

// The caption of every box that tells the user of an error.
inline constexpr const char* kErrorTitle = "错误警告！！！";

} // namespace keln
