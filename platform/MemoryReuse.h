#pragma once

namespace keln {

// Big blocks that a program takes and frees over and over (the PDF compressor's buffers
// page after page, a survey's tallies for every recording on every core) stay with the
// program for the next use, instead of going back to the system and being faulted in
// again each time. By default the C library decides from the blocks freed so far, so that
// the speed of such work would hang on what else the program happened to free. Called
// once at the start, before any thread; where the C library has no such setting, nothing
// changes.
void keepFreedMemoryForReuse();

} // namespace keln
