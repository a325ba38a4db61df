// Pattern-position routines for callers outside the library: where a case-insensitive
// ECMAScript pattern matches a text, and a copy of the text with a fixed span cut at each
// listed position.
#include "text.h"

#include <algorithm>
#include <regex>

namespace {
using Positions = std::vector<std::string::const_iterator>;
} // namespace

Positions Findrulestr(std::string& text, const char* pattern) {
    // Compiled on every call; a bad pattern's std::regex_error goes to the caller, the one
    // exception this library lets out.
    const std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
    Positions positions;
    const auto end = text.cend();
    auto from = text.cbegin();
    std::smatch match;
    // No match_prev_avail: each search takes its start as the start of the input, so "^"
    // matches again right where the previous match ended.
    while (std::regex_search(from, end, match, re)) {
        const auto found = match[0].first;
        positions.push_back(found);
        if (match[0].second != found) {
            from = match[0].second;
        } else {
            // An empty match would be found again at the same place: step one byte past it,
            // so every position is reported once and the search ends after the text's end.
            if (found == end) break;
            from = found + 1;
        }
    }
    return positions;
}

int copyrulestr(std::string& text, char* dst, Positions positions, int cut) {
    const auto end = text.cend();
    const auto begin = text.cbegin();
    const std::ptrdiff_t cut_bytes = std::max(cut, 0);
    auto read = begin;
    char* out = dst;
    for (const auto pos : positions) {
        // Outside the text: nothing to cut there.
        if (pos < begin || pos > end) continue;
        const auto cut_end = (end - pos) > cut_bytes ? pos + cut_bytes : end;
        if (pos >= read) {
            out = std::copy(read, pos, out);
            read = cut_end;
        } else if (cut_end > read) {
            // Starts inside a span already cut or copied (out of order, or overlapping the
            // previous cut): only what it reaches beyond the reading point can still go.
            read = cut_end;
        }
    }
    out = std::copy(read, end, out);
    return static_cast<int>(out - dst);
}
