// SPDX-License-Identifier: LGPL-2.1-or-later
// EBU-STL files our generator writes, read by the timed-text layer, against cues written by
// hand; the damaged-file table (the ASan suite runs it on buffers of the file's exact size).
#include "ebustl.h"
#include "fixtures/broadcast.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::StlBlock;
using fixtures::StlFile;
using fixtures::StlSubtitle;
using fixtures::StlTimeCode;

// Builds EBU-STL files in memory with the fixtures generator, parses them and compares the cues
// with values written out by hand. A test typically fills an StlFile with subtitles, EbuStlBytes
// turns it into bytes, parse hands them to the reader and expect_cues compares begin, end and
// text. The reader's times are in ticks of 100 ns, 10000 to the millisecond, while most expected
// values are in milliseconds. Besides the cues the reader returns an ok flag and a list of
// problems: a refused file has ok false, whereas a file with a damaged part can still be ok.
constexpr int64_t kMs = 10000;

struct Cue {
    int64_t begin_ms, end_ms;
    std::string text;
};

// Parses the bytes from a heap buffer of exactly their size, so a read past the end is caught.
EbuStlParse parse(const std::string& bytes) {
    // The buffer is freed on return, so the parse result must own its texts and not point into the
    // input. For an empty string, new with size 0 still gives a non-null pointer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return ParseEbuStl(exact.get(), bytes.size());
}

std::vector<Cue> cues_of(const EbuStlParse& p) {
    std::vector<Cue> out;
    // The division drops what lies below a millisecond: 14800000 ticks give 1480 ms, and so would
    // 14809999.
    for (const TimedCue& c : p.cues) out.push_back({c.begin_ticks / kMs, c.end_ticks / kMs, c.text});
    return out;
}

// The fatal assertions leave only this function, so a caller goes on after a mismatch. Problems
// are not looked at here; tests that care about them check p.problems themselves.
void expect_cues(const EbuStlParse& p, const std::vector<Cue>& expected) {
    ASSERT_TRUE(p.ok);
    const std::vector<Cue> got = cues_of(p);
    // Equal sizes are required before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(got[i].begin_ms, expected[i].begin_ms);
        EXPECT_EQ(got[i].end_ms, expected[i].end_ms);
        EXPECT_EQ(got[i].text, expected[i].text);
    }
}

// One subtitle from 1 s to 3 s. Its frame numbers are 0, so the expected times are 1000 and 3000
// ms whatever the frame rate. In the rows below, dsc '0' stands for open subtitles and '1' for
// teletext.
StlFile one_subtitle(const std::string& text, const std::string& cct = "00", char dsc = '1') {
    StlFile file;
    file.cct = cct;
    file.dsc = dsc;
    file.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 3, 0}, text));
    return file;
}

// The three characters before STL do not matter, as 850 and 437 both pass, but the .01 at the end
// does. The code ends at byte 11, so ten bytes are too few to decide and give false.
TEST(EbuStl, RecognisedByTheDiskFormatCode) {
    struct Row {
        const char* name;
        std::string bytes;
        bool expected;
    } rows[] = {
        {"STL25.01", "850STL25.01", true},
        {"STL30.01", "850STL30.01", true},
        {"STL24.01 of other tools", "437STL24.01", true},
        {"STL50.01", "850STL50.01", true},
        {"Spruce STL text", "$FontName = Arial\n", false},
        {"another version", "850STL25.02", false},
        {"ten bytes", "850STL25.0", false},
        {"SubRip", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LooksLikeEbuStl(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size()), row.expected);
    }
    // A null pointer is accepted together with size 0.
    EXPECT_FALSE(LooksLikeEbuStl(nullptr, 0));
}

// Times count from TCP; 10:00:00:00, as broadcasters set it, gives cues from zero.
TEST(EbuStl, TimesFromTheStartOfProgramme) {
    StlFile file;
    file.tcp = "10000000";
    file.add(StlSubtitle(1, {10, 0, 1, 12}, {10, 0, 3, 0}, "First"));
    // At 25 frames per second a frame lasts 40 ms. One minute and 24 frames after TCP is 60000 +
    // 960 = 60960 ms, and 62 seconds and one frame is 62040 ms.
    file.add(StlSubtitle(2, {10, 1, 0, 24}, {10, 1, 2, 1}, "Second"));
    expect_cues(parse(fixtures::EbuStlBytes(file)), {{1480, 3000, "First"}, {60960, 62040, "Second"}});
}

TEST(EbuStl, FrameRateFromTheDiskFormatCode) {
    struct Row {
        const char* dfc;
        int frame;
        int64_t expected_ms;
    } rows[] = {
        {"STL25.01", 5, 1200}, {"STL30.01", 15, 1500}, {"STL24.01", 6, 1250}, {"STL50.01", 25, 1500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dfc);
        StlFile file;
        file.dfc = row.dfc;
        // The digits after STL are the rate: frame 15 at 30 per second is 500 ms, so the cue
        // begins at 1500, and frame 6 at 24 per second is 250 ms. Frame 25 exists only at the
        // higher rates, here in STL50.01; at 25 per second the frames end at 24.
        file.add(StlSubtitle(1, {0, 0, 1, row.frame}, {0, 0, 4, 0}, "x"));
        expect_cues(parse(fixtures::EbuStlBytes(file)), {{row.expected_ms, 4000, "x"}});
    }
}

// Each code table with a phrase written byte by byte from the set's chart.
TEST(EbuStl, CharacterCodeTables) {
    struct Row {
        const char* name;
        const char* cct;
        // Raw bytes of the text field. Literals are split after an escape such as \xC2 when the
        // next letter is a hex digit, which the compiler would otherwise read as part of the
        // escape.
        std::string field;
        // UTF-8. A diacritic comes before its letter in ISO 6937 but after it in Unicode, so C2 x
        // becomes x followed by U+0301. A diacritic with no letter after it is dropped, and a byte
        // that the set does not define becomes U+FFFD.
        std::string expected;
    } rows[] = {
        {"6937: diacritic before the letter", "00", "Caf\xC2" "e, \xC8uber \xCB" "ca, \xC3Ile", "Café, über ça, Île"},
        {"6937: spacing characters", "00", "\xA3\x31 \xA4\x32 \xA6 \xD5 \xE8\xF3", "£1 $2 # ♪ Łð"},
        {"6937: a pair without a precomposed form", "00", "\xC2x", "x\xCC\x81"},
        {"6937: a diacritic before a control code", "00", "a\xC2\x8A" "b", "a\nb"},
        {"8859-5 Cyrillic", "01", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
        {"8859-6 Arabic", "02", "\xE5\xD1\xCD\xC8\xC7", "مرحبا"},
        {"8859-7 Greek", "03", "\xC3\xE5\xE9\xDC", "Γειά"},
        {"8859-8 Hebrew", "04", "\xF9\xEC\xE5\xED", "שלום"},
        {"undefined in the set", "02", "a\xA1" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_cues(parse(fixtures::EbuStlBytes(one_subtitle(row.field, row.cct))), {{1000, 3000, row.expected}});
    }
}

TEST(EbuStl, ControlCodesOfTheTextField) {
    struct Row {
        const char* name;
        std::string field;
        // Decides how far italics reach. With '1' they stop at the end of a row; with '0' they go
        // on, and the tag is closed before the line feed and opened again after it, so no tag
        // spans two lines.
        char dsc;
        std::string expected;
    } rows[] = {
        {"line break", "one\x8Atwo", '1', "one\ntwo"},
        {"double-height rows: empty lines dropped", "\x0D\x0B\x0Bone\x0A\x0A\x8A\x8A\x0D\x0B\x0Btwo\x0A\x0A", '1',
         "one\ntwo"},
        {"italics", "a \x80" "b c\x81 d", '1', "a <i>b c</i> d"},
        {"italics end with a teletext row", "\x80one\x8Atwo", '1', "<i>one</i>\ntwo"},
        {"italics carry over a line of open subtitles", "\x80one\x8Atwo\x81", '0', "<i>one</i>\n<i>two</i>"},
        {"colour between words: a space", "red\x01green\x02" "blue", '1', "red green blue"},
        {"colour beside a space: no second one", "red \x01green", '1', "red green"},
        {"attributes at a row's ends: nothing", "\x07\x1D  text \x0A\x1C", '1', "text"},
        {"underline and boxing dropped", "\x82under\x83 \x84" "box\x85", '1', "under box"},
        {"unused space and reserved codes dropped", "a\x8F\x86\x9F" "b", '1', "ab"},
        {"markup characters escaped", "a<b & c>d", '1', "a&lt;b &amp; c&gt;d"},
        {"DEL is no character", "a\x7F" "b", '1', "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_cues(parse(fixtures::EbuStlBytes(one_subtitle(row.field, "00", row.dsc))), {{1000, 3000, row.expected}});
    }
}

// Extension blocks join into one subtitle; user data and comments show nothing.
TEST(EbuStl, ExtensionBlocksUserDataAndComments) {
    StlFile file;
    // 100 + 1 + 60 = 161 bytes, too long for the text field of a single block, so the generator
    // has to split the subtitle in two.
    const std::string long_text = std::string(100, 'a') + "\x8A" + std::string(60, 'b');
    std::vector<StlBlock> joined = StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 2, 0}, long_text);
    ASSERT_EQ(joined.size(), 2u);
    StlBlock user_data;
    user_data.ebn = 0xFE;
    user_data.sn = 1;
    user_data.text = "not text";
    // Placed between the two halves, so the reader has to pass over user data without taking the
    // chain for broken.
    joined.insert(joined.begin() + 1, user_data);
    file.add(joined);
    std::vector<StlBlock> comment = StlSubtitle(2, {0, 0, 3, 0}, {0, 0, 4, 0}, "a comment");
    comment[0].cf = 1;
    file.add(comment);
    file.add(StlSubtitle(3, {0, 0, 5, 0}, {0, 0, 6, 0}, "shown"));
    const EbuStlParse p = parse(fixtures::EbuStlBytes(file));
    expect_cues(p, {{1000, 2000, std::string(100, 'a') + "\n" + std::string(60, 'b')}, {5000, 6000, "shown"}});
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(p.problems.empty()) << p.problems.front();
}

// Each subtitle of a cumulative set adds to what shows; the set goes at once.
TEST(EbuStl, CumulativeSets) {
    StlFile file;
    // The last argument is the cumulative status: 1 opens the set, 2 continues it and 3 closes it.
    // A cue ends where the next member begins, so one shows from 1000 to 2000 although its own end
    // is 9000, and only the last cue runs up to that common end.
    file.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 9, 0}, "one", 1));
    file.add(StlSubtitle(2, {0, 0, 2, 0}, {0, 0, 9, 0}, "two", 2));
    file.add(StlSubtitle(3, {0, 0, 3, 0}, {0, 0, 9, 0}, "three", 3));
    file.add(StlSubtitle(4, {0, 0, 10, 0}, {0, 0, 11, 0}, "alone"));
    expect_cues(parse(fixtures::EbuStlBytes(file)),
                {{1000, 2000, "one"}, {2000, 3000, "one\ntwo"}, {3000, 9000, "one\ntwo\nthree"}, {10000, 11000, "alone"}});
}

// Subtitles follow the order of their blocks in the file, while cues must come out by begin time.
TEST(EbuStl, OutOfOrderSubtitlesComeOutSorted) {
    StlFile file;
    file.add(StlSubtitle(1, {0, 0, 5, 0}, {0, 0, 6, 0}, "later"));
    file.add(StlSubtitle(2, {0, 0, 1, 0}, {0, 0, 2, 0}, "earlier"));
    expect_cues(parse(fixtures::EbuStlBytes(file)), {{1000, 2000, "earlier"}, {5000, 6000, "later"}});
}

// A TCP later than every subtitle was set by a tool, not the timer: the times stay absolute.
// Subtitles that end before a real TCP are left out.
TEST(EbuStl, ProgrammeStartThatFitsNoSubtitle) {
    // The only subtitle ends ten hours before TCP. Subtracting would make its times negative, so
    // TCP is ignored and one problem tells of it.
    StlFile wrong;
    wrong.tcp = "10000000";
    wrong.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 2, 0}, "from zero"));
    const EbuStlParse a = parse(fixtures::EbuStlBytes(wrong));
    expect_cues(a, {{1000, 2000, "from zero"}});
    ASSERT_EQ(a.problems.size(), 1u);

    // Here TCP does count, because the second subtitle ends after it. That one begins a second too
    // early and is cut to start at 0, ending at 1000 ms; the first is over before TCP and is
    // dropped, which gives the one problem.
    StlFile early;
    early.tcp = "10000000";
    early.add(StlSubtitle(1, {9, 59, 58, 0}, {9, 59, 59, 0}, "before"));
    early.add(StlSubtitle(2, {9, 59, 59, 0}, {10, 0, 1, 0}, "across"));
    const EbuStlParse b = parse(fixtures::EbuStlBytes(early));
    expect_cues(b, {{0, 1000, "across"}});
    EXPECT_EQ(b.problems.size(), 1u);
}

// Damaged files: refused whole, or the damaged part left out with a problem; never a read past
// the buffer.
TEST(EbuStl, DamagedFiles) {
    StlFile good;
    good.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 2, 0}, "one"));
    good.add(StlSubtitle(2, {0, 0, 3, 0}, {0, 0, 4, 0}, "two"));
    const std::string bytes = fixtures::EbuStlBytes(good);

    StlFile past_end = good;
    past_end.tnb = "00009";
    StlFile bad_time = good;
    // With 25 frames per second the valid numbers are 0 to 24, so 25 is the smallest one out of
    // range.
    bad_time.blocks[0].in.f = 25;
    StlFile bad_status = good;
    bad_status.blocks[1].cs = 7;
    StlFile broken_chain;
    // 150 characters need two blocks, and only the first is added below. The next subtitle must
    // still be read, so one cue is left.
    std::vector<StlBlock> first = StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 2, 0}, std::string(150, 'x'));
    broken_chain.add({first[0]});  // its last block never comes
    broken_chain.add(StlSubtitle(2, {0, 0, 3, 0}, {0, 0, 4, 0}, "two"));

    struct Row {
        const char* name;
        std::string bytes;
        // False only where the file is refused as a whole, for want of a full GSI block or a
        // usable disk format code. The other rows stay ok and report what was wrong: GSI alone is
        // ok with no cues and one problem.
        bool ok;
        size_t cues;
        size_t problems;
    } rows[] = {
        {"empty", "", false, 0, 1},
        {"short GSI", bytes.substr(0, 300), false, 0, 1},
        {"GSI alone", bytes.substr(0, 1024), true, 0, 1},
        {"not EBU-STL", "850XYZ25.01" + bytes.substr(11), false, 0, 1},
        {"no frame rate", "850STL00.01" + bytes.substr(11), false, 0, 1},
        {"unknown code table", bytes.substr(0, 12) + "07" + bytes.substr(14), true, 2, 1},
        {"last block cut short", bytes.substr(0, bytes.size() - 20), true, 1, 1},
        {"a few bytes past the last block", bytes + "xyz", true, 2, 1},
        {"block count past the end", fixtures::EbuStlBytes(past_end), true, 2, 1},
        {"time code out of range", fixtures::EbuStlBytes(bad_time), true, 1, 1},
        {"unknown cumulative status", fixtures::EbuStlBytes(bad_status), true, 1, 1},
        {"broken extension chain", fixtures::EbuStlBytes(broken_chain), true, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const EbuStlParse p = parse(row.bytes);
        EXPECT_EQ(p.ok, row.ok);
        EXPECT_EQ(p.cues.size(), row.cues);
        EXPECT_EQ(p.problems.size(), row.problems);
        // A problem is one message without a line feed at its end. empty() is tested first because
        // back() needs at least one character.
        for (const std::string& why : p.problems) EXPECT_FALSE(why.empty() || why.back() == '\n');
    }
}

TEST(EbuStl, ManySubtitles) {
    const EbuStlParse p = parse(fixtures::EbuStlBytes(fixtures::StlCues(1000)));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.cues.size(), 1000u);
    // Index 2 is the third subtitle, from 6 s to 8 s. The last one, index 999, has the same second
    // row without italics, so the markup of one subtitle must not leak into others.
    EXPECT_EQ(p.cues[2].begin_ticks, 6000 * kMs);
    EXPECT_EQ(p.cues[2].end_ticks, 8000 * kMs);
    EXPECT_EQ(p.cues[2].text, "Subtitle 3\n<i>second row</i>");
    EXPECT_EQ(p.cues[999].text, "Subtitle 1000\nsecond row");
}

} // namespace
