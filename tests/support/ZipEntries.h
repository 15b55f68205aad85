#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace keln::test {

// The entries of a zip archive by name, their contents inflated: enough of the format to
// read back a workbook (stored or deflated entries, found through the central directory).
// An entry that cannot be read is left out.
inline std::map<std::string, std::string> zipEntries(const std::string& zip) {
    std::map<std::string, std::string> entries;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return at + 2 <= zip.size() ? std::uint8_t(zip[at]) | std::uint8_t(zip[at + 1]) << 8 : 0;
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return entries;
    std::size_t at = u32(end + 16);
    for (std::uint32_t k = 0, count = u16(end + 10); k < count && u32(at) == 0x02014b50; ++k) {
        const std::uint32_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const std::uint32_t nameLength = u16(at + 28), local = u32(at + 42);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
        const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        if (data + packed > zip.size()) continue;
        if (method == 0) {
            entries[name] = zip.substr(data, packed);
            continue;
        }
        std::string out(size, '\0');
        z_stream z{};
        if (method != 8 || inflateInit2(&z, -MAX_WBITS) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
        z.avail_in = packed;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = size;
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (result == Z_STREAM_END && z.total_out == size) entries[name] = out;
    }
    return entries;
}

} // namespace keln::test
