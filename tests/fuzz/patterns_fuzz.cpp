// Findrulestr and copyrulestr: a pattern and a text from the input, split at the first zero
// byte. A bad pattern's std::regex_error is the routine's documented answer and is caught.
// Positions come back in ascending order inside the text; the copy, in order and reversed,
// writes no more than the text's length (the buffer is exactly that big).
//
// std::regex backtracks: a quantified group or stacked quantifiers ("a+**", which it accepts
// although ECMAScript does not) cost time exponential in the text's length, whatever the
// caller does. Such patterns are skipped and both parts kept short, so the run finds faults
// in our code rather than that one again and again.
#include "text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {
constexpr size_t kMaxPattern = 16;
constexpr size_t kMaxText = 24;

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

bool backtracks_badly(const std::string& pattern) {
    for (size_t i = 1; i < pattern.size(); ++i) {
        const char prev = pattern[i - 1];
        if (is_quantifier(pattern[i]) && (prev == ')' || is_quantifier(prev) || prev == '}')) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const auto* end = begin + size;
    const auto* split = std::find(begin, end, '\0');
    if (split == end || split - begin > static_cast<std::ptrdiff_t>(kMaxPattern)) return 0;
    const std::string pattern(begin, split);
    if (backtracks_badly(pattern)) return 0;
    if (end - (split + 1) < 1) return 0;
    // The byte after the zero is the cut, signed; the rest is the text.
    const int cut = static_cast<int8_t>(split[1]);
    std::string text(split + 2, end);
    if (text.size() > kMaxText) return 0;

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
