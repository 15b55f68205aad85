#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keln {

// Length of the well-formed UTF-8 sequence at the start of s, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view s);

bool isValidUtf8(std::string_view bytes);

// The text as valid UTF-8 for output that must be (JSON, CSV, workbooks): each byte that
// is not part of a UTF-8 character, as a file name on Linux may hold, written as \xNN.
std::string escapedUtf8(std::string_view bytes);

// The same, and control characters too (an escape sequence a terminal would obey, a line
// break that would split a row of a table), for text shown to people: messages, a
// terminal's lines.
std::string displayText(std::string_view bytes);

// A name cut for a message: at most maxCharacters characters, then "…" where it was
// longer; never inside a character. A name of a megabyte must not fill the screen.
std::string shortenedText(std::string_view text, std::size_t maxCharacters = 80);

} // namespace keln
