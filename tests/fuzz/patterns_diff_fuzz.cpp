// SPDX-License-Identifier: LGPL-2.1-or-later
// Findrulestr against the std::regex loop it replaced, on short patterns and texts (split at
// the first zero byte): the same positions, or a std::regex_error with the same code. A
// difference aborts, so the input that shows it is kept.
//
// The known differences are left out (the closing note of the engine change lists them):
//  - std ran out of NFA states (error_space), or the new engine gave up on the search
//    (error_complexity, error_stack);
//  - "^", "\b" or "\B" in a pattern with a lookahead: inside one, libstdc++ takes the
//    lookahead's own start as the start of the input;
//  - a quantified group whose body may match empty: Boost ends such a loop at an empty
//    iteration even below its minimum and keeps captures across iterations (Perl's rules).
// The old engine backtracks exponentially on stacked quantifiers ("a**") and repeated groups
// even on short texts, so those are left out too unless the group's body is a plain run of
// atoms, and so are numbers of ten digits or more (its parser cuts them to an int, or
// overflows); texts stay short. It also recurses once per iteration of a repeat that matches
// empty and overflows the stack on "()\1{44444}", so counted repeats above kMaxCount and
// quantified back-references are left out as well. Run it by hand:
// scripts/fuzz SECONDS fuzz_patterns_diff (its seeds: corpus/fuzz_patterns_diff).
#include "tests/support/std_patterns.h"
#include "patterns.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {
constexpr size_t kMaxPattern = 40;
constexpr size_t kMaxText = 12;
// Larger counts than any text here can use up; the old engine's recursion stays shallow below.
constexpr unsigned long kMaxCount = 100;

struct Answer {
    int error = -1;  // std::regex_constants code, or -1 for a list of positions
    std::vector<long> positions;
    bool operator==(const Answer& other) const {
        return error == other.error && positions == other.positions;
    }
};

Answer old_answer(const std::string& text, const std::string& pattern) {
    try {
        return Answer{-1, qtest::StdRegexOffsets(text, pattern.c_str())};
    } catch (const std::regex_error& error) {
        return Answer{error.code(), {}};
    }
}

Answer new_answer(std::string text, const std::string& pattern) {
    Answer answer;
    try {
        for (auto p : Findrulestr(text, pattern.c_str())) answer.positions.push_back(p - text.cbegin());
    } catch (const std::regex_error& error) {
        answer = Answer{error.code(), {}};
    }
    return answer;
}

bool has(const std::string& pattern, const char* part) { return pattern.find(part) != std::string::npos; }

bool is_quantifier(char c) { return std::strchr("*+?{", c) != nullptr; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A quantifier on a quantified term, on a back-reference, or on a group holding a quantifier or
// an alternative; a run of ten digits or more; a number above kMaxCount in braces.
bool hard_for_std(const std::string& pattern) {
    size_t digits = 0;
    for (char c : pattern) {
        digits = is_digit(c) ? digits + 1 : 0;
        if (digits >= 10) return true;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{') continue;
        // "{n}", "{n,}" or "{n,m}"; any number in it counts (ten digits are left out above).
        for (size_t j = i + 1; j < pattern.size() && (is_digit(pattern[j]) || pattern[j] == ',');) {
            if (!is_digit(pattern[j])) {
                ++j;
                continue;
            }
            const size_t start = j;
            while (j < pattern.size() && is_digit(pattern[j])) ++j;
            if (std::stoul(pattern.substr(start, j - start)) > kMaxCount) return true;
        }
    }
    for (size_t i = 1; i < pattern.size(); ++i) {
        if (!is_quantifier(pattern[i])) continue;
        size_t number = i;
        while (number > 0 && is_digit(pattern[number - 1])) --number;
        if (number < i && number > 0 && pattern[number - 1] == '\\') return true;  // "\1*", "\12{2}"
        const char prev = pattern[i - 1];
        if (is_quantifier(prev) || prev == '}') return true;
        if (prev == ')') {
            // The group's body, found by counting parentheses back (escapes aside: a filter).
            size_t open = i - 1;
            for (int depth = 0; open-- > 0;) {
                if (pattern[open] == ')') ++depth;
                if (pattern[open] == '(' && depth-- == 0) break;
            }
            if (open == static_cast<size_t>(-1)) open = 0;
            size_t body = open + 1;
            if (pattern.compare(open, 2, "(?") == 0) body = open + 3;
            if (pattern.find_first_of("*+?{|", body) < i - 1) return true;
        }
    }
    return false;
}

bool known_difference(const std::string& pattern) {
    const bool lookahead = has(pattern, "(?=") || has(pattern, "(?!");
    if (lookahead && (has(pattern, "^") || has(pattern, "\\b") || has(pattern, "\\B"))) return true;
    // A quantifier right after a group, in a pattern with anything that can match empty.
    bool repeated_group = false;
    for (size_t i = 1; i < pattern.size(); ++i) {
        if (pattern[i - 1] == ')' && std::strchr("*+?{", pattern[i]) != nullptr) repeated_group = true;
    }
    if (!repeated_group) return false;
    for (const char* empty : {"*", "?", "{0", "|", "()", "(?:)", "^", "$", "\\b", "\\B", "(?=", "(?!",
                              "\\1", "\\2", "\\3", "\\4", "\\5", "\\6", "\\7", "\\8", "\\9"}) {
        if (has(pattern, empty)) return true;
    }
    return false;
}

std::string show(const Answer& answer) {
    if (answer.error >= 0) return "regex_error " + std::to_string(answer.error);
    std::string list;
    for (long p : answer.positions) list += std::to_string(p) + " ";
    return "[ " + list + "]";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const auto* end = begin + size;
    const auto* split = std::find(begin, end, '\0');
    if (split == end || split - begin > static_cast<std::ptrdiff_t>(kMaxPattern)) return 0;
    if (end - (split + 1) > static_cast<std::ptrdiff_t>(kMaxText)) return 0;
    const std::string pattern(begin, split);
    const std::string text(split + 1, end);
    if (known_difference(pattern) || hard_for_std(pattern)) return 0;

    const Answer before = old_answer(text, pattern);
    if (before.error == std::regex_constants::error_space) return 0;
    const Answer after = new_answer(text, pattern);
    if (after.error == std::regex_constants::error_complexity ||
        after.error == std::regex_constants::error_stack)
        return 0;
    if (!(before == after)) {
        std::fprintf(stderr, "pattern \"%s\": std::regex %s, Findrulestr %s\n", pattern.c_str(),
                     show(before).c_str(), show(after).c_str());
        std::abort();
    }
    return 0;
}
