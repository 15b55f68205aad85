/*
 * Walks byte strings one UTF-8 sequence at a time with utf8SequenceLength, which returns 0 for any
 * ill-formed start. isValidUtf8, both escaping functions and shortenedText all step with it.
 * Escaping writes each ill-formed byte, and in display mode every byte of a control character, as
 * \xNN, and copies other sequences unchanged.
 */
#include "base/Utf8Text.h"

namespace keln {

namespace {

void appendByteEscape(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

std::string escaped(std::string_view s, bool controls) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const std::size_t n = utf8SequenceLength(s);
        const auto b = static_cast<unsigned char>(s.front());
        // C1 controls (U+0080..U+009F) are two bytes, C2 80..C2 9F; terminals obey them too.
        const bool control = controls && ((n == 1 && (b < 0x20 || b == 0x7F)) ||
                                          (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0));
        // Only the one bad byte is escaped and the next is tried anew, so a stray byte never
        // swallows the valid character after it.
        if (n == 0) {
            appendByteEscape(out, b);
            s.remove_prefix(1);
        } else if (control) {
            for (std::size_t i = 0; i < n; ++i)
                appendByteEscape(out, static_cast<unsigned char>(s[i]));
            s.remove_prefix(n);
        } else {
            out += s.substr(0, n);
            s.remove_prefix(n);
        }
    }
    return out;
}

} // namespace

std::size_t utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // E0 needs a second byte from A0 up, else the character would fit in fewer bytes; ED stops
        // at 9F, excluding surrogates.
        if (b0 == 0xE0) low = 0xA0;  // overlong
        if (b0 == 0xED) high = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        // F0 from 90 refuses overlongs; F4 up to 8F keeps code points at most U+10FFFF.
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else
        return 0;
    // The size is checked before byte(1) is read, so a sequence cut off at the end gives 0 instead
    // of reading past s.
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool isValidUtf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = utf8SequenceLength(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

std::string escapedUtf8(std::string_view s) { return escaped(s, false); }

std::string displayText(std::string_view s) { return escaped(s, true); }

std::string shortenedText(std::string_view text, std::size_t maxCharacters) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size(); ++characters) {
        // "abc" with maxCharacters 2 gives "ab…"; a text of exactly maxCharacters characters ends
        // the loop first and comes back whole.
        if (characters == maxCharacters) return std::string(text.substr(0, at)) + "…";
        const std::size_t n = utf8SequenceLength(text.substr(at));
        // An ill-formed byte counts as one character, so the walk always advances.
        at += n == 0 ? 1 : n;
    }
    return std::string(text);
}

} // namespace keln
