// SPDX-License-Identifier: LGPL-2.1-or-later
// The loop Findrulestr ran on std::regex before its engine changed, kept for comparing answers.
#ifndef QUOBIX_TESTS_SUPPORT_STD_PATTERNS_H
#define QUOBIX_TESTS_SUPPORT_STD_PATTERNS_H

#include <regex>
#include <string>
#include <vector>

namespace qtest {

// Offsets where pattern (ECMAScript, icase) matches text, each search starting afresh where
// the previous match ended, one byte further after an empty one. Throws std::regex_error as
// std::regex does. Header-only: the fuzz targets use it without the test support library.
inline std::vector<long> StdRegexOffsets(const std::string& text, const char* pattern) {
    const std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
    std::vector<long> offsets;
    auto from = text.cbegin();
    std::smatch match;
    while (std::regex_search(from, text.cend(), match, re)) {
        const auto found = match[0].first;
        offsets.push_back(found - text.cbegin());
        if (match[0].second != found) {
            from = match[0].second;
        } else {
            if (found == text.cend()) break;
            from = found + 1;
        }
    }
    return offsets;
}

} // namespace qtest

#endif
