#include "platform/HandOverRequest.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

using Status = HandOverRequest::Status;

std::string header(std::uint32_t size) {
    return {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
            static_cast<char>(size)};
}

// An absolute path as the system writes one: from its root, or a drive's.
#ifdef _WIN32
const std::string kRoot = "C:\\";
#else
const std::string kRoot = "/";
#endif

// The path arrives as sent, byte for byte, or the request is refused or waits for more.
TEST(HandOverRequestTest, PathIsTakenExactlyOrRefused) {
    const std::string nul = kRoot + std::string("a\0b.KLN", 7);
    struct Case {
        const char* name;
        std::string bytes;
        Status status;
        std::string path;
    };
    const Case cases[] = {
        {"spaces and newlines kept", encodeHandOverRequest(kRoot + "x/tr/a.KLN \n "), Status::Complete,
         kRoot + "x/tr/a.KLN \n "},
        {"any bytes but zero", encodeHandOverRequest(kRoot + "x/\xe4\xba\x8c\xff.KLN"), Status::Complete,
         kRoot + "x/\xe4\xba\x8c\xff.KLN"},
        {"empty: only brings the program forward", encodeHandOverRequest(""), Status::Complete, ""},
        {"at the limit", encodeHandOverRequest(kRoot + std::string(kHandOverMaxPath - kRoot.size(), 'a')),
         Status::Complete, kRoot + std::string(kHandOverMaxPath - kRoot.size(), 'a')},
        {"header cut short", header(8).substr(0, 3), Status::Incomplete, ""},
        {"path cut short", encodeHandOverRequest(kRoot + "x/a.KLN").substr(0, 9), Status::Incomplete, ""},
        {"relative", encodeHandOverRequest("tr/a.KLN"), Status::Refused, ""},
        {"a zero byte", encodeHandOverRequest(nul), Status::Refused, ""},
        {"longer than the limit, refused before it arrives", header(kHandOverMaxPath + 1), Status::Refused,
         ""},
        {"a header claiming gigabytes", header(0xFFFFFFFFu), Status::Refused, ""},
        {"bytes beyond the request", encodeHandOverRequest(kRoot + "x/a.KLN") + "\n", Status::Refused, ""},
        {"the old form: a line", kRoot + "x/a.KLN\n", Status::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandOverRequest request = parseHandOverRequest(c.bytes);
        EXPECT_EQ(request.status, c.status);
        EXPECT_EQ(request.path, c.path);
    }
}

} // namespace
} // namespace keln
