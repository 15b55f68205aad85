#pragma once

#include <string>

namespace keln {

class DrawingSurface;

// The parts every page of our own reports shares: the title centred at the top (black,
// with an empty line under it), and the program's name and version on the last line.
void printPageTitle(DrawingSurface& page, const std::string& title);
void printProgramLine(DrawingSurface& page);

} // namespace keln
