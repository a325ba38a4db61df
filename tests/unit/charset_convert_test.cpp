// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion to UTF-8 that the temporary copy and muxed text packets share, the legacy set
// of the user's language, and the copy's text fixes (lone CRs, WebVTT style blocks).
#include "charset.h"
#include "charset_shared.h"

#include "support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The three bytes of U+FFFD in UTF-8. As a std::string it can be joined with + between literals,
// and each occurrence in an expected text stands for one separate replacement.
const std::string kFffd = "\xEF\xBF\xBD";

// What one call gave: the converter's own report and a copy of the text, which stays valid once
// the buffer is reused or freed.
struct Conversion {
    Converted result;
    std::string text;
};

// The converter is opened and closed in each call, so no shift state or held letter passes from
// one input to the next. The buffer belongs to the caller, who may hand it in again and must
// release it with free.
Conversion Convert(const char* set, const std::string& in, Utf8Buffer& buf, size_t tail = 0) {
    SetConverter conv{};
    EXPECT_TRUE(open_set_converter(set, conv)) << set;
    Conversion c;
    c.result = convert_to_utf8(conv, in.data(), in.size(), buf, tail);
    // The length comes from result.bytes and not from a terminator, so the requested tail is not
    // part of the text.
    c.text.assign(buf.data, c.result.bytes);
    close_set_converter(conv);
    return c;
}

TEST(ConvertToUtf8, InvalidSequencesBecomeReplacementsAndConversionGoesOn) {
    struct Row {
        const char* name;
        const char* set;
        std::string in;
        std::string out;
        // True as soon as one replacement is written. It is not a failure: result.ok is expected
        // to be true in damaged rows too.
        bool damaged;
    };
    // The number of replacements is part of the contract. E2 9C at the very end is one cut
    // character and gives one, but before " ok" each of the two bytes gives its own. In UCS-4BE
    // the unit 00 11 00 00 gives four, one for each byte, while the well-formed U+FFFE gives a
    // single one. Literals are split, as in "a\x80" "b", because a hex escape would swallow the b
    // as a further digit, and inputs with zero bytes carry an explicit length.
    const Row rows[] = {
        {"valid UTF-8 is copied", "UTF-8", "caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93", false},
        {"UTF-8, a lone continuation byte", "UTF-8", "a\x80" "b", "a" + kFffd + "b", true},
        {"UTF-8, a lead byte before ASCII", "UTF-8", "a\xC3(b", "a" + kFffd + "(b", true},
        {"UTF-8, overlong", "UTF-8", "\xC0\xAF", kFffd + kFffd, true},
        {"UTF-8, a surrogate", "utf8", "\xED\xA0\x80", kFffd + kFffd + kFffd, true},
        // glibc's UTF-8 decoder would let this through; FFmpeg's decoders refuse it.
        {"UTF-8, above U+10FFFF", "UTF-8", "x\xF4\x90\x80\x80", "x" + kFffd + kFffd + kFffd + kFffd, true},
        {"UTF-8 cut at the end: one character", "UTF-8", "ok \xE2\x9C", "ok " + kFffd, true},
        // Well-formed, but FFmpeg's decoders refuse an event that holds it.
        {"UTF-8, U+FFFE", "UTF-8", "a\xEF\xBF\xBE" "b", "a" + kFffd + "b", true},
        {"UTF-16BE, U+FFFE", "UTF-16BE", std::string("\0a\xFF\xFE\0b", 6), "a" + kFffd + "b", true},
        {"UCS-4BE, above U+10FFFF", "UCS-4BE", std::string("\0\0\0a\0\x11\0\0\0\0\0b", 12),
         "a" + kFffd + kFffd + kFffd + kFffd + "b", true},
        {"UTF-8 cut before more text", "UTF-8", "\xE2\x9C ok", kFffd + kFffd + " ok", true},
        {"WINDOWS-1252, 0x8F is not defined", "WINDOWS-1252", "caf\xE9 \x8F ok", "caf\xC3\xA9 " + kFffd + " ok", true},
        {"GBK, a pair cut by ASCII", "GBK", "\xC4\xE3" "\xBA" "1", "\xE4\xBD\xA0" + kFffd + "1", true},
        {"GBK, a pair cut by the end", "GBK", "\xC4\xE3\xBA", "\xE4\xBD\xA0" + kFffd, true},
        {"UTF-16LE, a lone surrogate", "UTF-16LE", std::string("a\0\x00\xD8" "b\0", 6), "a" + kFffd + "b", true},
        // glibc holds back a base letter for a tone mark that may follow: the flush releases it.
        {"WINDOWS-1258 ending in a letter", "WINDOWS-1258", "\xF0" "a\xF2" "c", "\xC4\x91\xE1\xBA\xA1" "c", false},
        {"WINDOWS-1258, the held letter goes before a replacement", "WINDOWS-1258", "xa\x81" "b", "xa" + kFffd + "b",
         true},
        // A pair whose second byte is damaged: the first byte and then the damaged one are
        // skipped, and the run goes on in JIS X 0208 / KS X 1001, not in ASCII.
        {"ISO-2022-JP, a damaged byte inside a kanji run", "ISO-2022-JP", "\x1B$B0lF\xFCK\\8l\x1B(B!",
         "\xE4\xB8\x80" + kFffd + kFffd + "\xE6\x9C\xAC\xE8\xAA\x9E!", true},
        {"ISO-2022-KR, a damaged byte inside a Hangul run", "ISO-2022-KR", "\x1B$)C\x0E\x30\x21\x33\xAA\x34\x59\x0F!",
         "\xEA\xB0\x80" + kFffd + kFffd + "\xEB\x8B\xA4!", true},
        {"empty", "WINDOWS-1251", "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Null and 0 is the starting state of a buffer. Each row starts from it, so no row can
        // pass on bytes left by an earlier one.
        Utf8Buffer buf{nullptr, 0};
        const Conversion c = Convert(row.set, row.in, buf);
        EXPECT_TRUE(c.result.ok);
        EXPECT_EQ(c.text, row.out);
        EXPECT_EQ(c.result.damaged, row.damaged);
        std::free(buf.data);
    }
}

// One buffer serves packet after packet; the tail is zeroed after the text every time.
TEST(ConvertToUtf8, OneBufferAndAZeroTail) {
    Utf8Buffer buf{nullptr, 0};
    // Each 0xE9 becomes C3 A9, so 1000 bytes in give 2000 bytes out. This first, larger text
    // decides how big the buffer gets.
    const std::string long_text(1000, '\xE9');
    Conversion c = Convert("WINDOWS-1252", long_text, buf, 64);
    EXPECT_EQ(c.result.bytes, 2000u);
    char* const first = buf.data;
    c = Convert("WINDOWS-1252", "caf\xE9", buf, 64);
    EXPECT_EQ(c.text, "caf\xC3\xA9");
    EXPECT_EQ(buf.data, first);  // no new buffer for a smaller packet
    // The second text has 5 bytes, so the tail covers offsets 5 to 68. The first conversion left
    // letters there, so zeros show that the tail was written again and not just inherited from a
    // fresh allocation.
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(buf.data[c.result.bytes + i], 0) << i;
    std::free(buf.data);
}

TEST(LegacyCharset, TheUsersLanguageNamesTheSet) {
    struct Row {
        const char* locale;
        const char* set;
    };
    // The language decides, and the encoding named in the locale does not: pl_PL.ISO-8859-2 still
    // gives WINDOWS-1250. Two cases need more than the language: sr moves from WINDOWS-1251 to
    // WINDOWS-1250 with @latin, and zh gives BIG5 for TW and HK but GB18030 otherwise. Languages
    // without an entry, C and POSIX end at WINDOWS-1252.
    const Row rows[] = {
        {"ru_RU.UTF-8", "WINDOWS-1251"}, {"uk_UA", "WINDOWS-1251"}, {"bg", "WINDOWS-1251"},
        {"be_BY.UTF-8", "WINDOWS-1251"}, {"mk_MK", "WINDOWS-1251"}, {"sr_RS.UTF-8", "WINDOWS-1251"},
        {"sr_RS.UTF-8@latin", "WINDOWS-1250"}, {"cs_CZ", "WINDOWS-1250"}, {"pl_PL.ISO-8859-2", "WINDOWS-1250"},
        {"hu_HU", "WINDOWS-1250"}, {"sk_SK", "WINDOWS-1250"}, {"sl_SI", "WINDOWS-1250"},
        {"hr_HR", "WINDOWS-1250"}, {"bs_BA", "WINDOWS-1250"}, {"ro_RO.UTF-8", "WINDOWS-1250"},
        {"el_GR.UTF-8", "WINDOWS-1253"}, {"tr_TR", "WINDOWS-1254"}, {"he_IL", "WINDOWS-1255"},
        {"ar_EG", "WINDOWS-1256"}, {"fa_IR", "WINDOWS-1256"}, {"lt_LT", "WINDOWS-1257"},
        {"lv_LV", "WINDOWS-1257"}, {"et_EE", "WINDOWS-1257"}, {"vi_VN", "WINDOWS-1258"},
        {"th_TH.UTF-8", "WINDOWS-874"}, {"ka_GE", "GEORGIAN-PS"}, {"ja_JP.UTF-8", "CP932"},
        {"ko_KR.EUC-KR", "CP949"}, {"zh_TW.UTF-8", "BIG5"}, {"zh_HK", "BIG5"},
        {"zh_CN.GB18030", "GB18030"}, {"zh_SG", "GB18030"}, {"zh", "GB18030"},
        {"en_US.UTF-8", "WINDOWS-1252"}, {"de_DE@euro", "WINDOWS-1252"}, {"C", "WINDOWS-1252"},
        {"C.UTF-8", "WINDOWS-1252"}, {"POSIX", "WINDOWS-1252"}, {"xx_YY", "WINDOWS-1252"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        qtest::ScopedLocale locale(row.locale);
        const char* decided = nullptr;
        const char* set = legacy_charset_of_user(&decided);
        EXPECT_STREQ(set, row.set);
        // The second result is the whole locale text that settled the choice, with its encoding
        // and modifier, not just the language part.
        EXPECT_STREQ(decided, row.locale);
        // A name is of use only if iconv can open it, so each one is tried. iconv_open reports
        // failure as (iconv_t)-1, not as null, and that value must not reach iconv_close.
        iconv_t cd = iconv_open("UTF-8", set);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv does not know " << set;
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // With no locale the default set is returned, and decided becomes an empty string instead of
    // staying null.
    qtest::ScopedLocale none(nullptr);
    const char* decided = nullptr;
    EXPECT_STREQ(legacy_charset_of_user(&decided), "WINDOWS-1252");
    EXPECT_STREQ(decided, "");
}

// Only text that uchardet cannot name and that is not UTF-8 falls back.
TEST(LegacyCharset, DetectionFallsBackOnlyForUnnamedBytesThatAreNotUtf8) {
    // A Russian locale makes the fallback WINDOWS-1251, which differs from the default
    // WINDOWS-1252. The first row therefore shows that the user's language was consulted, and the
    // others that it was not.
    qtest::ScopedLocale locale("ru_RU.UTF-8");
    struct Row {
        const char* name;
        std::string data;
        const char* expected;
    };
    const Row rows[] = {
        // "ВНИМАНИЕ!СТОЙ!КТО ТАМ?" in WINDOWS-1251: uchardet names nothing.
        {"unnamed WINDOWS-1251", "\xC2\xCD\xC8\xCC\xC0\xCD\xC8\xC5!\xD1\xD2\xCE\xC9!\xCA\xD2\xCE \xD2\xC0\xCC?",
         "WINDOWS-1251"},
        {"pure ASCII (uchardet says ASCII)", "Hello there", "UTF-8"},
        {"no data", "", "UTF-8"},
        {"UTF-8", "\xD0\x92\xD0\x9D\xD0\x98\xD0\x9C\xD0\x90\xD0\x9D\xD0\x98\xD0\x95!", "UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is const, so a copy supplies the writable pointer.
        std::string data = row.data;
        char out[1024];
        checktextdatacharenc(data.data(), static_cast<int>(data.size()), out);
        EXPECT_STREQ(out, row.expected);
    }
}

std::string CrToLf(std::string text) {
    // The text is changed in place and the returned length is the new size.
    text.resize(lone_cr_to_lf(text.data(), text.size()));
    return text;
}

TEST(CopyText, LoneCarriageReturnsEndLines) {
    EXPECT_EQ(CrToLf("a\rb\r"), "a\nb\n");
    // In CR CR LF only the first CR is alone, as another CR follows it, and it becomes LF. The
    // second belongs to the CR LF pair and stays.
    EXPECT_EQ(CrToLf("a\r\nb\r\r\n"), "a\r\nb\n\r\n");
    EXPECT_EQ(CrToLf(""), "");
}

std::string DropStyle(std::string text) {
    // The blocks are cut out in place, so the text can only keep its size or shrink, and resize
    // drops what is left behind the new end.
    text.resize(drop_webvtt_style_blocks(text.data(), text.size()));
    return text;
}

TEST(CopyText, WebVttBlocksWithoutCueTextAreLeftOut) {
    // It ends with its own line feed but no blank line, so rows that put a block after it must add
    // one.
    const std::string cue = "00:00:01.000 --> 00:00:02.000\nHello\n";
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    };
    // A dropped block loses its lines but not the blank line that ends it, which is why "WEBVTT"
    // is followed by three line feeds in the first row. The word alone does not condemn a block:
    // when a timing line follows STYLE, it is a cue identifier and the cue stays. Region lines
    // directly under WEBVTT belong to the header and stay too.
    const Row rows[] = {
        {"STYLE", "WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\n" + cue, "WEBVTT\n\n\n" + cue},
        {"REGION, blanks after the word", "WEBVTT\n\nREGION \nid:fred\nwidth:40%\n\n" + cue, "WEBVTT\n\n\n" + cue},
        {"old-draft Region lines", "WEBVTT\n\nRegion: id=fred width=40%\nRegion: id=bill\n\n" + cue,
         "WEBVTT\n\n\n" + cue},
        {"CR LF line ends", "WEBVTT\r\n\r\nSTYLE\r\n::cue {}\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nHi\r\n",
         "WEBVTT\r\n\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nHi\r\n"},
        {"a style block after cues", "WEBVTT\n\n" + cue + "\nSTYLE\n::cue {}\n\n" + cue,
         "WEBVTT\n\n" + cue + "\n\n" + cue},
        {"a style block at the end without a line end", "WEBVTT\n\n" + cue + "\nSTYLE\n::cue {}",
         "WEBVTT\n\n" + cue + "\n"},
        {"a cue whose identifier is STYLE", "WEBVTT\n\nSTYLE\n" + cue, "WEBVTT\n\nSTYLE\n" + cue},
        {"Region lines in the header stay", "WEBVTT\nRegion: id=fred\n\n" + cue, "WEBVTT\nRegion: id=fred\n\n" + cue},
        {"NOTE and STYLES stay", "WEBVTT\n\nNOTE a\n\nSTYLES\nx\n\n" + cue, "WEBVTT\n\nNOTE a\n\nSTYLES\nx\n\n" + cue},
        {"nothing to drop", "WEBVTT\n\n" + cue, "WEBVTT\n\n" + cue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DropStyle(row.in), row.out);
    }
}

} // namespace
