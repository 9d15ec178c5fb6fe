#pragma once
// ASCII lower case for names, extensions, schemes and hosts. Only A-Z change, whatever the C
// locale is, so UTF-8 text passes through unchanged.

#include <string>
#include <string_view>

namespace engine {

inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace engine
