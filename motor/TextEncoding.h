#pragma once

#include "base/Utf8Text.h" // isValidUtf8, escapedUtf8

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

} // namespace keln
