#pragma once

#include <string>
#include <string_view>

namespace keln {

// The program's version as the user sees it (About box, printed report): the major and
// minor numbers of the build's version, "6.15" of "6.15.0".
inline std::string programVersion() {
    const std::string_view full = KELN_VERSION;
    const auto first = full.find('.');
    const auto second = first == std::string_view::npos ? first : full.find('.', first + 1);
    return std::string(full.substr(0, second));
}

} // namespace keln
