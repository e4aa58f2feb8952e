// Texts are strings of 8-bit characters; case is that of the letters a to z
// only, whatever the code page puts above 127.
#pragma once

#include <string>
#include <string_view>

namespace mirvadex::platform {

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace mirvadex::platform
