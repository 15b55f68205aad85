#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keln {

enum class TextEncoding { Utf8, Utf8WithBom, Gb18030 };

struct DecodedText {
    std::string utf8;
    TextEncoding encoding = TextEncoding::Utf8;
    std::size_t invalidSequences = 0; // bytes that were neither encoding, each shown as U+FFFD
};

// Text files written on Chinese Windows are GB18030 (or its subset GBK); newer ones are
// UTF-8, with or without a byte-order mark. A file that is valid UTF-8 is taken as
// UTF-8 (Chinese GBK text is practically never valid UTF-8); anything else as GB18030.
DecodedText decodeTextFile(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// The text as valid UTF-8 for output that must be (JSON, CSV): each byte that is not
// part of a UTF-8 character, as a file name on Linux may hold, written as \xNN.
std::string escapedUtf8(std::string_view bytes);

} // namespace keln
