// The running copy's reading of a hand-over request, whatever bytes a client sends: a
// request it takes names an absolute path without a zero byte and no longer than the
// limit, and encodes back to the very bytes received; a shorter prefix of a request
// taken is never taken or refused, only incomplete.
#include "FuzzSupport.h"

#include "platform/HandOverRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keln::HandOverRequest;
    using keln::fuzz::expect;
    const std::string_view bytes = keln::fuzz::textOf(data, size);
    const HandOverRequest request = keln::parseHandOverRequest(bytes);
    if (request.status != HandOverRequest::Status::Complete) return 0;
    expect(request.path.size() <= keln::kHandOverMaxPath, "a request taken is within the limit");
    expect(request.path.find('\0') == std::string::npos, "a path taken holds no zero byte");
    expect(request.path.empty() || keln::isAbsoluteHandOverPath(request.path), "a path taken is absolute");
    expect(keln::encodeHandOverRequest(request.path) == bytes, "a request taken is exactly the bytes sent");
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        expect(keln::parseHandOverRequest(bytes.substr(0, cut)).status == HandOverRequest::Status::Incomplete,
               "a request cut short waits for the rest");
    return 0;
}
