// printf-style formatting into a std::string, for the program's "%s"/"%d" texts.
#pragma once

#include <cstdio>
#include <string>

namespace lumora {

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    int n = std::snprintf(nullptr, 0, pattern, args...);
    if (n <= 0) return {};
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), pattern, args...);
    s.resize(size_t(n));
    return s;
}

} // namespace lumora
