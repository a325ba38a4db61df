// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported pattern routine as a caller outside the plug-in meets it, through dlopen: texts
// of a megabyte, patterns that backtrack without end, long and deeply nested patterns. Each
// call ends with positions or a std::regex_error saying why the engine gave up; none takes
// the process down. The sanitizer run (scripts/test) runs the same table.
#include "support/plugin.h"
#include "support/std_patterns.h"
#include "support/symbols.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace rc = std::regex_constants;
using qtest::sym::FindrulestrFn;

constexpr std::size_t kMegabyte = 1 << 20;

struct Outcome {
    bool refused = false;
    rc::error_type code{};
    std::vector<long> positions;
};

Outcome find(std::string& text, const std::string& pattern) {
    static const auto findrulestr = qtest::PluginFunction<FindrulestrFn>(qtest::sym::kFindrulestr);
    Outcome outcome;
    try {
        for (auto p : findrulestr(text, pattern.c_str())) outcome.positions.push_back(p - text.cbegin());
    } catch (const std::regex_error& error) {
        outcome.refused = true;
        outcome.code = error.code();
    }
    return outcome;
}

// 'a's with a 'b' as every hundredth byte.
std::string sparse_bs(std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t i = 99; i < size; i += 100) text[i] = 'b';
    return text;
}

TEST(PatternLimits, EveryCallEndsWithAnAnswerOrARefusal) {
    struct Row {
        const char* name;
        std::string pattern;
        std::string text;
        std::vector<long> positions;  // the answer, when the engine gives one
        bool may_refuse;              // ... or it may give up with this code instead
        rc::error_type code;
    };
    const std::string bs = sparse_bs(kMegabyte);
    std::string chunks;  // every search fails its way through one chunk before its 'x'
    for (int i = 0; i < 2000; ++i) chunks += std::string(22, 'a') + "x";
    const Row rows[] = {
        // libstdc++ recursed once per byte on both and overflowed the stack past 100,000 bytes.
        {"b.* on 1 MB", "b.*", bs, {99}, true, rc::error_stack},
        {"(a|b)* on 1 MB", "(a|b)*", bs, {0, static_cast<long>(kMegabyte)}, true, rc::error_stack},
        // Exponential in the text: given up on long before it could finish.
        {"(a+)+c on 30 bytes", "(a+)+c", std::string(30, 'a'), {}, true, rc::error_complexity},
        {"(a+)+c on 3000 bytes", "(a+)+c", std::string(3000, 'a'), {}, true, rc::error_complexity},
        // Each search stays under the engine's own limit; the call as a whole does not.
        {"failing work summed over searches", "(a|aa)+c|x", chunks, {}, true, rc::error_complexity},
        {"a long pattern on 1 MB", "(a+)+c|" + std::string(100, 'z'), std::string(kMegabyte, 'a'), {},
         true, rc::error_complexity},
        // The fuzz target's stack overflow under ASan.
        {"()\\1{44444}", "()\\1{44444}", "abc", {0, 1, 2, 3}, false, {}},
        // libstdc++'s parser recursed once per term.
        {"a pattern of 200,000 letters", std::string(200000, 'a'), std::string(200001, 'a'), {0}, false, {}},
        {"100,000 nested groups", std::string(100000, '(') + std::string(100000, ')'), "a", {}, true,
         rc::error_complexity},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = find(row.text, row.pattern);
        if (outcome.refused) {
            EXPECT_TRUE(row.may_refuse);
            EXPECT_EQ(outcome.code, row.code);
        } else {
            EXPECT_EQ(outcome.positions, row.positions);
        }
    }
}

TEST(PatternLimits, EveryMatchOfAMegabyteInOrder) {
    std::string text = sparse_bs(kMegabyte);
    Outcome bs = find(text, "B");
    ASSERT_FALSE(bs.refused);
    ASSERT_EQ(bs.positions.size(), kMegabyte / 100);
    for (std::size_t i = 0; i < bs.positions.size(); ++i) ASSERT_EQ(bs.positions[i], static_cast<long>(100 * i + 99));

    // An empty match at every byte and one after the last.
    Outcome empty = find(text, "x*");
    ASSERT_FALSE(empty.refused);
    ASSERT_EQ(empty.positions.size(), kMegabyte + 1);
    for (std::size_t i = 0; i < empty.positions.size(); ++i) ASSERT_EQ(empty.positions[i], static_cast<long>(i));
}

// Ordinary patterns on a megabyte of subtitle text stay far inside the limits and give the
// positions std::regex gave.
TEST(PatternLimits, SubtitlePatternsOnAMegabyteAsStdRegexGave) {
    const char* lines[] = {
        "{\\i1}Hello there,{\\i0} <i>General</i> Kenobi!\\NYou are a bold one.\n",
        "<font color=\"#ffff00\">[MUSIC PLAYING]</font> foo bar baz\n",
        "Just plain words for the subtitle line, nothing fancy here.\n",
    };
    std::string text;
    for (int i = 0; text.size() < kMegabyte; ++i) text += lines[i % 3];
    for (const char* pattern : {"<[^>]*>", "\\{[^}]*\\}", "\\\\N", "\\b(?:foo|bar|kenobi|music|bold)\\b"}) {
        SCOPED_TRACE(pattern);
        const std::vector<long> expected = qtest::StdRegexOffsets(text, pattern);
        const Outcome outcome = find(text, pattern);
        ASSERT_FALSE(outcome.refused);
        EXPECT_EQ(outcome.positions, expected);
    }
}

}  // namespace
