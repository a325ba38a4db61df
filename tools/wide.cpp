// SPDX-License-Identifier: LGPL-2.1-or-later
#include "wide.h"

#include "Host/utf8_append.h"

#include <cstdint>

namespace dump {
namespace {

// Decodes one code point at s[i]; returns its byte length, or 0 when the bytes there are not
// a well-formed sequence (overlong forms, surrogates and values above U+10FFFF included).
size_t decode_one(const std::string& s, size_t i, uint32_t* cp) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so the range test below
    // cannot mistake them for ASCII.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t len;
    uint32_t c, min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must precede the loop, which reads up to s[i + len - 1]; a sequence cut off by the end of
    // the string fails here.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // min catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cp = c;
    return len;
}

}  // namespace

bool utf8_to_wide(const std::string& utf8, std::wstring* out) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t len = decode_one(utf8, i, &cp);
        // A NUL decodes with length 1, so it needs its own test.
        if (len == 0 || cp == 0) return false;
        out->push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return true;
}

std::string wide_to_utf8(const wchar_t* wide) {
    std::string out;
    // Stops at the first NUL, so wide must be non-null and terminated.
    for (const wchar_t* p = wide; *p; ++p) AppendUtf8(out, static_cast<uint32_t>(*p));
    return out;
}

std::string sanitize_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        const size_t len = decode_one(s, i, &cp);
        if (len == 0) {
            AppendUtf8(out, 0xFFFD);
            // Skipping a single byte lets decoding resume at the next valid character: E2 82 41
            // yields two U+FFFD, then "A".
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

}  // namespace dump
