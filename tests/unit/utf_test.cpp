// SPDX-License-Identifier: LGPL-2.1-or-later
// Wide <-> UTF-8 conversions: the 2047-byte limit, replacement, and every decoder result.
#include "Common/strconv.h"
#include "Common/utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The result is read back as a C string, so it ends at the first NUL. The zero-filled buffer would
// hide a missing terminator, which is why termination has a test of its own. WideToUTF8 takes no
// buffer size, so the caller has to supply enough room.
std::string encode(const std::wstring& s) {
    std::vector<char> buf(8192, '\0');
    WideToUTF8(s.c_str(), buf.data());
    return std::string(buf.data());
}

TEST(WideToUTF8, LengthLimitCutsAtCharacterBoundary) {
    struct Row {
        const char* name;
        std::wstring input;
        size_t expected_bytes;
    };
    // A character that doesn't fit whole is dropped. 600 emoji need 2400 bytes: 511 of them take
    // 2044, and one more would make 2048, past the limit of 2047. In the last row 1024 characters
    // of two bytes would also take 2048, so 1023 remain, giving 2046.
    const Row rows[] = {
        {"empty", L"", 0},
        {"2046 ascii", std::wstring(2046, L'a'), 2046},
        {"2047 ascii", std::wstring(2047, L'a'), 2047},
        {"2048 ascii", std::wstring(2048, L'a'), 2047},
        {"600 emoji", std::wstring(600, static_cast<wchar_t>(0x1F600)), 2044},
        {"1023 two-byte chars then one", std::wstring(1024, static_cast<wchar_t>(0xE9)), 2046},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> buf(8192, '\x7f');
        std::memset(buf.data(), 0, buf.size());
        WideToUTF8(row.input.c_str(), buf.data());
        EXPECT_EQ(std::strlen(buf.data()), row.expected_bytes);
        // The buffer is zero before the call, so this shows that no text byte landed at index
        // 2047, the slot kept for the terminator.
        EXPECT_EQ(buf[2047], '\0');
    }
}

TEST(WideToUTF8, TerminatesEvenInADirtyBuffer) {
    // The 'x' fill makes a missing terminator visible: 2048 letters are cut to indexes 0 to 2046,
    // and the NUL must be written at 2047.
    std::vector<char> buf(8192, 'x');
    std::wstring s(2048, L'a');
    WideToUTF8(s.c_str(), buf.data());
    EXPECT_EQ(buf[2047], '\0');
    // Short text needs its NUL right behind it, at index 2 here; a terminator at 2047 alone would
    // leave a run of 'x' after "ab".
    std::vector<char> buf2(8192, 'x');
    WideToUTF8(L"ab", buf2.data());
    EXPECT_STREQ(buf2.data(), "ab");
}

TEST(WideToUTF8, EncodesCodePoints) {
    struct Row {
        const char* name;
        std::wstring input;
        std::string expected;
    };
    // The code points cover each encoded length from one to four bytes. Values above 0x10FFFF
    // become EF BF BD, the encoding of U+FFFD, while a lone surrogate is encoded like any other
    // three-byte value.
    const Row rows[] = {
        {"ascii", L"abc", "abc"},
        {"e acute", std::wstring(1, static_cast<wchar_t>(0xE9)), "\xC3\xA9"},
        {"euro", std::wstring(1, static_cast<wchar_t>(0x20AC)), "\xE2\x82\xAC"},
        {"emoji", std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
        {"max", std::wstring(1, static_cast<wchar_t>(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
        {"above max", std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {"all bits", std::wstring(1, static_cast<wchar_t>(0xFFFFFFFFu)), "\xEF\xBF\xBD"},
        {"surrogate as is", std::wstring(1, static_cast<wchar_t>(0xD800)), "\xED\xA0\x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(encode(row.input), row.expected);
    }
}

struct DecodeRow {
    const char* name;
    std::string input;
    ConversionFlags flags;
    ConversionResult result;
    // Units decoded before an error stay in the target, so failing rows can list some too. Keep a
    // row below 16 units, because the slot after the last one is also checked.
    std::vector<unsigned int> units; // what the target holds afterwards (zero-filled)
};

TEST(ConvertUTF8toUTF32, ResultsAndUnits) {
    // Length is judged before legality: a lone FF gives sourceExhausted, and only with five more
    // bytes is it sourceIllegal. The NUL row passes an explicit length because a plain literal
    // would stop at the NUL. The "a" after the surrogate is a separate literal, since the hex
    // escape would otherwise absorb it.
    const DecodeRow rows[] = {
        {"e acute with NUL", std::string("\xC3\xA9\0", 3), lenientConversion, conversionOK, {0xE9, 0}},
        {"empty range", "", lenientConversion, conversionOK, {}},
        {"C0 lead", "\xC0\x80", lenientConversion, sourceIllegal, {}},
        {"C1 lead", "\xC1\xBF", lenientConversion, sourceIllegal, {}},
        {"lone continuation", "\x80", lenientConversion, sourceIllegal, {}},
        {"overlong E0", "\xE0\x80\x80", lenientConversion, sourceIllegal, {}},
        {"above max F4 90", "\xF4\x90\x80\x80", lenientConversion, sourceIllegal, {}},
        {"F4 41", "\xF4\x41\x80\x80", lenientConversion, sourceIllegal, {}},
        {"F5 lead", "\xF5\x80\x80\x80", lenientConversion, sourceIllegal, {}},
        {"surrogate lenient", "\xED\xA0\x80" "a", lenientConversion, conversionOK, {0xFFFD, 'a'}},
        {"surrogate strict", "\xED\xA0\x80", strictConversion, sourceIllegal, {}},
        {"truncated E2 82", "a\xE2\x82", lenientConversion, sourceExhausted, {'a'}},
        {"FF last byte", "\xFF", lenientConversion, sourceExhausted, {}},
        {"FF with five more", "\xFF\x80\x80\x80\x80\x80", lenientConversion, sourceIllegal, {}},
        {"four-byte", "\xF0\x9F\x98\x80", lenientConversion, conversionOK, {0x1F600}},
        {"illegal after good", "ab\x80", lenientConversion, sourceIllegal, {'a', 'b'}},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned int target[16] = {};
        const auto* src = reinterpret_cast<const unsigned char*>(row.input.data());
        EXPECT_EQ(ConvertUTF8toUTF32(src, src + row.input.size(), target, target + 16, row.flags),
                  row.result);
        for (size_t i = 0; i < row.units.size(); ++i) EXPECT_EQ(target[i], row.units[i]) << i;
        EXPECT_EQ(target[row.units.size()], 0u);
    }
}

TEST(ConvertUTF8toUTF32, StopsWhenTargetIsFull) {
    unsigned int target[3] = {};
    const unsigned char src[] = "xyz";
    // The end pointer leaves out the third slot, which serves as a guard: 'x' and 'y' are stored,
    // then 'z' finds no room.
    EXPECT_EQ(ConvertUTF8toUTF32(src, src + 3, target, target + 2, lenientConversion), targetExhausted);
    EXPECT_EQ(target[0], 'x');
    EXPECT_EQ(target[1], 'y');
    EXPECT_EQ(target[2], 0u);
}

TEST(NarrowToWide, RoundTripsAndStaysTerminated) {
    wchar_t out[4];
    // The 4 counts wide characters including the terminator, so three fit. The two bytes C3 A9
    // become one of them, and the final "lo" is cut.
    NarrowToWide("h\xC3\xA9llo", out, 4);
    EXPECT_EQ(std::wstring(out), std::wstring(L"h\u00e9l"));
    char narrow[kNarrowScratchBytes];
    WideToNarrowPath(L"/tmp/\u00e9", narrow);
    EXPECT_STREQ(narrow, "/tmp/\xC3\xA9");
}

} // namespace
