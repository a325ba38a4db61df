// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-8 output for host-side code (the logging stand-in, the host tool, the tests), which keeps
// apart from the plug-in's own conversions.
#ifndef QUOBIX_HOST_UTF8_APPEND_H
#define QUOBIX_HOST_UTF8_APPEND_H

#include <cstdint>
#include <string>

// Appends code point c as UTF-8; what is not a Unicode scalar value becomes U+FFFD.
inline void AppendUtf8(std::string& out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

#endif
