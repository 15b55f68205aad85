#include "motor/TextEncoding.h"

#include <cerrno>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace keln {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Keeps the well-formed sequences and replaces each stray byte.
std::string sanitizedUtf8(std::string_view s, std::size_t& invalid) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const std::size_t n = utf8SequenceLength(s);
        if (n == 0) {
            out += kReplacement;
            ++invalid;
            s.remove_prefix(1);
        } else {
            out.append(s.substr(0, n));
            s.remove_prefix(n);
        }
    }
    return out;
}

#ifdef _WIN32
// GB18030 where the system has it; GBK (its two-byte part, in which Chinese Windows wrote
// these files) where it has not, as Wine.
UINT gbCodePage() {
    constexpr UINT kGb18030 = 54936, kGbk = 936;
    return IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
}

// Bytes of the GB18030 sequence at the start of s by its form: 1, 2 or 4; 1 for a byte
// that starts none (which then fails to convert).
std::size_t gbSequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (byte(0) < 0x81 || byte(0) == 0xFF || s.size() < 2) return 1;
    if (byte(1) >= 0x30 && byte(1) <= 0x39)
        return s.size() >= 4 && byte(2) >= 0x81 && byte(2) <= 0xFE && byte(3) >= 0x30 && byte(3) <= 0x39 ? 4
                                                                                                         : 1;
    return byte(1) >= 0x40 && byte(1) != 0x7F && byte(1) != 0xFF ? 2 : 1;
}

// Appends the wide text of bytes; false, nothing appended, when any byte is invalid.
bool appendWide(UINT codePage, std::string_view bytes, std::wstring& wide) {
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return false;
    const std::size_t at = wide.size();
    wide.resize(at + static_cast<std::size_t>(length));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data() + at, length);
    return true;
}

std::string gb18030ToUtf8(std::string_view bytes, std::size_t& invalid) {
    if (bytes.empty()) return {};
    const UINT codePage = gbCodePage();
    std::wstring wide;
    if (!appendWide(codePage, bytes, wide)) {
        // Sequence by sequence: an invalid one is replaced by one mark for its first
        // byte and the reading goes on after that byte, as elsewhere.
        wide.clear();
        while (!bytes.empty()) {
            const std::size_t n = gbSequenceLength(bytes);
            if (appendWide(codePage, bytes.substr(0, n), wide)) {
                bytes.remove_prefix(n);
            } else {
                wide += L'\uFFFD';
                ++invalid;
                bytes.remove_prefix(1);
            }
        }
    }
    const int wideLength = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}
#else
std::string gb18030ToUtf8(std::string_view bytes, std::size_t& invalid) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter on this system: keep what is ASCII, mark the rest.
        return sanitizedUtf8(bytes, invalid);
    }
    std::string out;
    std::vector<char> buffer(4096);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), outPtr);
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // An invalid or, at the very end, incomplete sequence: replace one byte, go on.
        out += kReplacement;
        ++invalid;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}
#endif

} // namespace

DecodedText decodeTextFile(std::string_view bytes) {
    DecodedText text;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text.encoding = TextEncoding::Utf8WithBom;
        text.utf8 = sanitizedUtf8(bytes.substr(3), text.invalidSequences);
    } else if (isValidUtf8(bytes)) {
        text.encoding = TextEncoding::Utf8;
        text.utf8 = std::string(bytes);
    } else {
        text.encoding = TextEncoding::Gb18030;
        text.utf8 = gb18030ToUtf8(bytes, text.invalidSequences);
    }
    return text;
}

} // namespace keln
