// SPDX-License-Identifier: LGPL-2.1-or-later
// Findrulestr against the std::regex loop it replaced: the same positions, or the same
// std::regex_error code, for the patterns where the two grammars part (Boost's own escapes and
// groups, ECMAScript's sets and anchors, libstdc++'s quirks, std's error codes); then the
// places where the answers differ on purpose.
#include "patterns.h"
#include "support/std_patterns.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Positions as offsets, or {-1 - code} for a std::regex_error.
using Answer = std::vector<long>;

Answer refused(std::regex_constants::error_type code) { return {-1 - static_cast<long>(code)}; }
Answer error_answer(const std::regex_error& error) { return refused(error.code()); }

Answer std_answer(const std::string& text, const char* pattern) {
    try {
        return qtest::StdRegexOffsets(text, pattern);
    } catch (const std::regex_error& error) {
        return error_answer(error);
    }
}

Answer new_answer(std::string text, const char* pattern) {
    Answer answer;
    try {
        for (auto p : Findrulestr(text, pattern)) answer.push_back(p - text.cbegin());
    } catch (const std::regex_error& error) {
        return error_answer(error);
    }
    return answer;
}

TEST(PatternEngine, SameAnswersAsStdRegex) {
    struct Row {
        const char* pattern;
        std::string text;
    };
    const Row rows[] = {
        // Boost escapes that std reads as the letter itself.
        {"\\A", "xAa"}, {"\\Z", "zZ\n"}, {"\\z", "zZ"}, {"\\Qa\\E", "QaE qae"}, {"\\<a", "<a a"},
        {"a\\>", "a> a"}, {"\\G", "gG"}, {"\\K", "kK"}, {"\\h", "h \t"}, {"\\H", "hH"},
        {"\\N", "N\n"}, {"\\R", "r\r\n"}, {"\\X", "x"}, {"\\C", "c"}, {"\\e", "e\x1b"},
        {"\\a", "a\a"}, {"\\l", "lL"}, {"\\L", "l"}, {"\\U", "u"}, {"\\E", "e"}, {"\\g1", "g1"},
        {"\\k", "k"}, {"\\p", "p"}, {"\\y", "y"}, {"\\'", "'"}, {"\\`", "`"}, {"\\#", "#"},
        // ECMAScript escapes Boost reads otherwise.
        {"\\v", "\v\f\n"}, {"\\u0041", "aA"}, {"\\u0141", "aA"}, {"\\x41", "a"}, {"\\0", std::string("a\0", 2)},
        {"\\01", std::string("\0" "1\x01", 3)}, {"\\cA", "a\x01"}, {"\\cj", "J\n"}, {"\\b", "ab"},
        {"[\\b]", "a\bb"},
        // Sets.
        {".", "a\n\r\f\v\t"}, {"[]", "a]"}, {"[^]", "a\n"}, {"[]a]", "a]"}, {"[^]a]", "ab]"},
        {"[[:alpha:]]+", "ab1C"}, {"[[:lower:]]", "aB1"}, {"[[:upper:]]", "aB1"}, {"[^[:lower:]]", "aB1"},
        {"[A-Z]", "aB1"}, {"[Z-a]", "_zZ`"}, {"[\\x80-\\xff]", "a\xc3\xa9"}, {"[a-]", "-a"},
        {"[\\w-]", "-_a "}, {"[\\s\\S]", "a\n"}, {"\\W", "a_ -"}, {"\\D", "a1"}, {"[[.a.]]", "aA"},
        {"[[=a=]]", "aA"}, {"[\\]]", "]"}, {"[\\x41-\\x43]", "abcd"}, {"\xc3\xa9", "\xc3\xa9\xc3\x89"},
        // Anchors and boundaries, each search starting afresh.
        {"$", "a\n"}, {"a$", "a\na"}, {"^a", "a\na"}, {"(?:$)+", "ab"}, {"($)+?", " \r"},
        {"\\B", "ab -"}, {"a\\B", "ab a"}, {"\\b", "ab cd"}, {"^", "abc"},
        // Quantifiers std stacks, and lazy ones.
        {"a**", "aa"}, {"a*+", "aab"}, {"a++", "aab"}, {"a?+", "aab"}, {"a{2}{2}", "aaaaa"},
        {"a*?", "aa"}, {"a{2,}?", "aaaa"}, {"a??b", "ab"}, {"a*??", "aa"}, {"(ab)+", "ababx"},
        {"a{0}", "a"}, {"a{1,3}", "aaaaa"},
        // Groups and back-references.
        {"(a)\\1", "aA aa"}, {"(a)(b)\\2\\1", "abba"}, {"(?:ab)\\b", "ab abc"}, {"(?=a)", "ba"},
        {"(?!a)", "ba"}, {"(?=)", "ab"}, {"(?!)", "ab"}, {"a(?=b)", "ab ac"}, {"()", "ab"},
        {"(|a)", "a"}, {"a||b", "ab"},
        // What std refuses, with its codes.
        {"(?i)a", "a"}, {"(?<n>a)", "a"}, {"(?#c)", "a"}, {"(?>a)", "a"}, {"(?<=a)b", "ab"},
        {"(?|a)", "a"}, {"\\1(a)", "a"}, {"(a\\1)", "a"}, {"\\2(a)", "a"}, {"{", "{"}, {"{a}", "a"},
        {"a{", "a"}, {"a{2", "a"}, {"a{2,", "a"}, {"a{,2}", "a"}, {"a{2,1}", "a"}, {"a{x}", "a"},
{"a{2,1}\\", "a"}, {"\\9\\", "a"}, {"*a", "a"}, {"a|*", "a"},
        {"^*", "a"}, {"\\b+", "a"}, {"(?=a)*", "a"}, {"a)", "a"}, {"(a", "a"}, {"(?", "a"},
        {"(?x", "a"}, {"\\", "a"}, {"\\c", "a"}, {"\\x4", "a"}, {"\\u004", "a"}, {"[a", "a"},
        {"[a-", "a"}, {"[[:foo:]]", "a"}, {"[[.foo.]]", "a"}, {"[[=foo=]]", "a"}, {"[[:alpha", "a"},
        {"[z-a]", "a"}, {"[\\B]", "a"}, {"[\\1]", "a"}, {"[\\x4]", "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(new_answer(row.text, row.pattern), std_answer(row.text, row.pattern));
    }
}

// Where the answers differ: libstdc++ defects that ECMAScript and the new engine do not share,
// Perl's rules for a loop whose iteration matches empty, and the new engine's limits.
TEST(PatternEngine, KnownDifferences) {
    struct Row {
        const char* name;
        std::string pattern;
        std::string text;
        Answer std_gave;
        Answer now;
    };
    const std::string deep = std::string(500, '(') + "a" + std::string(500, ')');
    const Row rows[] = {
        // Inside a lookahead libstdc++ takes the lookahead's start as the input's start.
        {"^ in a lookahead", "a(?=^)", "ab", {0}, {}},
        {"\\b in a lookahead", "a(?=\\bb)", "ab", {0}, {}},
        // Perl ends the loop at an empty iteration, even below its minimum.
        {"empty iteration below the minimum", "(?:a|^){3}", "aa", {0, 2}, {0, 1, 2}},
        // Boost's nesting limit for groups; std recursed.
        {"500 nested groups", deep, "a", {0}, refused(std::regex_constants::error_complexity)},
        // std ran out of NFA states building the repetition out; Boost counts it.
        {"a long repetition", "a{100000}", "aa", refused(std::regex_constants::error_space), {}},
        // std cut counts to an int: this one became "a{2}". Refused now.
        {"a count past an int", "a{4294967298}", "aa", {0}, refused(std::regex_constants::error_badbrace)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std_answer(row.text, row.pattern.c_str()), row.std_gave);
        EXPECT_EQ(new_answer(row.text, row.pattern.c_str()), row.now);
    }
}

}  // namespace
