// Which web addresses may be handed to the shell or a page: only http and https ones. Anything
// else (javascript:, file:, a program path) would run or open something local. Windows-free, so
// the parent link's parser and its fuzz target share it.
#pragma once

#include <string>

// The scheme of a web address ("https" of "HTTPS://x"), lower case: a letter, then letters,
// digits, '+', '-' and '.', ended by ':' at the start of the text. Empty when there is none (a
// blank before it, a colon first, no colon).
inline std::string WebAddressScheme(const std::string& url) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (url.empty() || !letter(url[0])) return std::string();
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') break;
        scheme += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return std::string();
}

inline bool IsHttpWebAddress(const std::string& url) {
    const std::string scheme = WebAddressScheme(url);
    return scheme == "http" || scheme == "https";
}
