#pragma once

#include "base/Samples.h"

#include <array>
#include <string>

namespace keln {

class DrawingSurface;

inline constexpr int kReadoutBoxCount = 15;
using ReadoutTexts = std::array<std::string, kReadoutBoxCount>;

// The texts of the main window's fifteen value boxes: the twelve quantities (active
// power with its sign, all others as magnitudes) and the elapsed hours, minutes and
// seconds.
ReadoutTexts readoutTexts(const DerivedSample& sample, float elapsedSeconds);

// Clears each box and prints its text at the top left corner, made smaller where
// it would not fit the box whole.
void drawReadout(const std::array<DrawingSurface*, kReadoutBoxCount>& boxes, const ReadoutTexts& texts);

} // namespace keln
