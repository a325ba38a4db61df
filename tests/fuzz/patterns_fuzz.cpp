// SPDX-License-Identifier: LGPL-2.1-or-later
// Findrulestr and copyrulestr: a pattern and a text from the input, split at the first zero
// byte. A std::regex_error is the routine's documented answer, for a bad pattern and for a
// search the engine gives up on (error_complexity, error_stack), and is caught; any other
// exception is a finding, and so is a slow call, which libFuzzer's -timeout counts (see
// scripts/fuzz). Positions come back in ascending order inside the text; the copy, in order
// and reversed, writes no more than the text's length (the buffer is exactly that big).
//
// No pattern is skipped, however badly it backtracks, and texts run to tens of kilobytes
// (scripts/fuzz gives this target a larger -max_len), long enough for a pattern with nested
// quantifiers to show what it costs.
#include "patterns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {
constexpr size_t kMaxPattern = 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const auto* end = begin + size;
    const auto* split = std::find(begin, end, '\0');
    if (split == end || split - begin > static_cast<std::ptrdiff_t>(kMaxPattern)) return 0;
    const std::string pattern(begin, split);
    if (end - (split + 1) < 1) return 0;
    // The byte after the zero is the cut, signed; the rest is the text.
    const int cut = static_cast<int8_t>(split[1]);
    std::string text(split + 2, end);

    std::vector<std::string::const_iterator> positions;
    try {
        positions = Findrulestr(text, pattern.c_str());
    } catch (const std::regex_error&) {
        return 0;
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < text.cbegin() || positions[i] > text.cend()) std::abort();
        if (i > 0 && positions[i] <= positions[i - 1]) std::abort();
    }
    std::vector<char> dst(text.size() + 1);
    const int n = copyrulestr(text, dst.data(), positions, cut);
    if (n < 0 || static_cast<size_t>(n) > text.size()) std::abort();
    std::reverse(positions.begin(), positions.end());
    const int m = copyrulestr(text, dst.data(), positions, cut);
    if (m < 0 || static_cast<size_t>(m) > text.size()) std::abort();
    return 0;
}
