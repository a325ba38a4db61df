// SPDX-License-Identifier: LGPL-2.1-or-later
// Markup stripping: HTML-like tags go, <br/> becomes a line feed, four entities are decoded.
// Braces and backslashes are ordinary bytes here: ASS override blocks and \N reach the host,
// which renders them.
#include "text.h"

#include <cstddef>

namespace {

struct Entity {
    const char* name; // from '&' to ';'
    size_t length;
    char decoded;
};

// Compared in this order; the first that matches wins.
constexpr Entity kEntities[] = {
    {"&lt;", 4, '<'},
    {"&gt;", 4, '>'},
    {"&amp;", 5, '&'},
    {"&quot;", 6, '"'},
};

constexpr char kLineBreakTag[] = "<br/>";

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether s starts with the lower-case literal, ASCII letters compared without case. Stops at
// the first difference, so it never reads past the NUL of s.
bool starts_with_nocase(const char* s, const char* literal) {
    for (; *literal; ++s, ++literal) {
        if (ascii_lower(*s) != *literal) return false;
    }
    return true;
}

} // namespace

void StripTags(const char* src, char* dst, int /*size*/) {
    if (!dst) return;
    const char* in = src;
    char* out = dst;
    while (*in) {
        if (*in == '&') {
            const Entity* match = nullptr;
            for (const Entity& e : kEntities) {
                if (starts_with_nocase(in, e.name)) {
                    match = &e;
                    break;
                }
            }
            if (match) {
                *out++ = match->decoded;
                in += match->length;
            } else {
                *out++ = *in++;
            }
        } else if (*in == '<') {
            if (starts_with_nocase(in, kLineBreakTag)) *out++ = '\n';
            while (*in && *in != '>') ++in;
            // An unterminated tag takes the rest of the line with it.
            if (!*in) break;
            ++in;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

void removeeffect(const char* src, char* dst, int size) {
    StripTags(src, dst, size);
}
