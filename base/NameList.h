#pragma once

#include <string>
#include <vector>

namespace keln {

// Names listed in a Chinese sentence, separated by the enumeration comma: "额定功率、空载电流".
inline std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "、") + name;
    return text;
}

} // namespace keln
