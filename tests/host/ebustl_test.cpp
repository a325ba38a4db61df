// SPDX-License-Identifier: LGPL-2.1-or-later
// EBU-STL files through the table: files our generator writes, against cues written by hand;
// known by their disk format code whatever they are called, served as the same cues of a
// SubRip file are, sought into a showing subtitle; damaged files refused or cut with their log
// lines (the ASan suite runs these too).
#include "fixtures/broadcast.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "timed_text_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using fixtures::StlFile;
using fixtures::StlSubtitle;
using fixtures::StlTimeCode;
using qtest::kTicksPerMs;
using timed_text::Cue;
using timed_text::ExpectCues;
using qtest::WriteFile;

namespace {

const wchar_t kProblemLine[] = L"[Quobix]EBU-STL file: %s \n";
const wchar_t kRefusedLine[] = L"[Quobix]EBU-STL file refused: %s \n";

StlFile OneSubtitle(const std::string& text, const std::string& cct = "00") {
    StlFile file;
    file.cct = cct;
    file.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 4, 0}, text));
    return file;
}

struct FileRow {
    const char* name;
    StlFile file;
    std::vector<Cue> cues;
};

FileRow ExtensionBlocks() {
    // 100 letters, a line break, 60 more: the text field of the first block holds 112 bytes.
    const std::string text = std::string(100, 'x') + "\x8A" + std::string(60, 'y');
    return {"extension blocks join", OneSubtitle(text), {{1000, 3000, std::string(100, 'x') + "\\N" + std::string(60, 'y') + "\\n"}}};
}

FileRow Comments() {
    StlFile file;
    file.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 3, 0}, "shown"));
    std::vector<fixtures::StlBlock> note = StlSubtitle(2, {0, 0, 4, 0}, {0, 0, 6, 0}, "a note to the editor");
    note[0].cf = 1;
    file.add(note);
    file.add(StlSubtitle(3, {0, 0, 7, 0}, {0, 0, 9, 0}, "after"));
    return {"comments are not shown", file, {{1000, 2000, "shown\\n"}, {7000, 2000, "after\\n"}}};
}

FileRow Rate(const char* dfc, StlTimeCode in, StlTimeCode out, int64_t start_ms, int64_t duration_ms) {
    StlFile file;
    file.dfc = dfc;
    file.add(StlSubtitle(1, in, out, "frames"));
    return {dfc, file, {{start_ms, duration_ms, "frames\\n"}}};
}

FileRow ProgrammeStart() {
    StlFile file;
    file.tcp = "10000000";
    file.add(StlSubtitle(1, {10, 0, 1, 0}, {10, 0, 3, 0}, "first"));
    file.add(StlSubtitle(2, {10, 1, 0, 0}, {10, 1, 2, 12}, "a minute on"));
    return {"times from a 10:00:00:00 start of programme", file, {{1000, 2000, "first\\n"}, {60000, 2480, "a minute on\\n"}}};
}

FileRow CumulativeSet() {
    StlFile file;
    file.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 5, 0}, "one", 1));
    file.add(StlSubtitle(2, {0, 0, 3, 0}, {0, 0, 5, 0}, "two", 3));
    return {"a cumulative set adds to what shows", file, {{1000, 2000, "one\\n"}, {3000, 2000, "one\\Ntwo\\n"}}};
}

// The code tables (GSI CCT) with a word each, in the table's own bytes; Latin's ISO 6937 puts a
// non-spacing diacritic before its letter. Italics and the line break are teletext control codes;
// spacing attributes between words read as a space, at a row's ends as nothing.
std::vector<FileRow> Rows() {
    return {
        {"Latin ISO 6937", OneSubtitle("Caf\xC2" "e cr\xC1" "eme & \x80" "fin\x81\x8A\x06" "deux\x07" "lignes\x03"),
         {{1000, 3000, "Caf\xC3\xA9 cr\xC3\xA8me & {\\i1}fin{\\i0}\\Ndeux lignes\\n"}}},
        {"Cyrillic ISO 8859-5", OneSubtitle("\xBF\xE0\xD8\xD2\xD5\xE2", "01"),
         {{1000, 3000, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\\n"}}},
        {"Arabic ISO 8859-6", OneSubtitle("\xD3\xE4\xC7\xE5", "02"),
         {{1000, 3000, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\\n"}}},
        {"Greek ISO 8859-7", OneSubtitle("\xC3\xE5\xE9\xDC", "03"), {{1000, 3000, "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC\\n"}}},
        {"Hebrew ISO 8859-8", OneSubtitle("\xF9\xEC\xE5\xED", "04"), {{1000, 3000, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\\n"}}},
        ExtensionBlocks(),
        Comments(),
        // 25 fps: frame 5 is 200 ms; STL30.01 is 30 fps exactly, frame 15 half a second.
        Rate("STL25.01", {0, 0, 1, 5}, {0, 0, 3, 10}, 1200, 2200),
        Rate("STL30.01", {0, 0, 1, 15}, {0, 0, 4, 0}, 1500, 2500),
        // A frame at 30 fps is no whole millisecond: the cue list carries the nearest one.
        Rate("STL30.01", {0, 0, 1, 1}, {0, 0, 4, 2}, 1033, 3034),
        ProgrammeStart(),
        CumulativeSet(),
    };
}

TEST(EbuStlFiles, SamplesAreTheCuesWrittenByHand) {
    qtest::ScratchDir dir;
    for (const FileRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        fixtures::WriteEbuStlFile(dir.file("cues.stl"), row.file);
        ExpectCues(dir.file("cues.stl"), row.cues);
    }
}

// Known by the disk format code whatever the name; announced as its own text stream; its samples
// byte for byte those of the same cues in a SubRip file.
TEST(EbuStlFiles, AnyNameIsOneTextStreamAsSubRipServesIt) {
    qtest::ScratchDir dir;
    WriteFile(dir.file("same.srt"), "1\n00:00:00,000 --> 00:00:02,000\nSubtitle 1\nsecond row\n\n"
                                    "2\n00:00:03,000 --> 00:00:05,000\nSubtitle 2\nsecond row\n\n"
                                    "3\n00:00:06,000 --> 00:00:08,000\nSubtitle 3\n<i>second row</i>\n\n");
    std::vector<qtest::Sample> subrip;
    {
        qtest::Instance inst(dir.file("same.srt"));
        ASSERT_EQ(inst.select_and_start(0), 1);
        subrip = qtest::ReadAll(inst);
        ASSERT_EQ(subrip.size(), 3u);
    }
    const std::string bytes = fixtures::EbuStlBytes(fixtures::StlCues(3));
    for (const char* name : {"cues.stl", "cues.txt", "cues", "cues.srt"}) {
        SCOPED_TRACE(name);
        WriteFile(dir.file(name), bytes);
        qtest::LogCapture log;
        qtest::Instance inst(dir.file(name));
        ASSERT_EQ(inst.select_and_start(0), 1) << log.dump();
        const StreamInfo* info = qtest::Api().getstreaminfo_api(inst.handle(), 0);
        EXPECT_EQ(std::memcmp(&info->fourcc, "ebus", 4), 0);
        EXPECT_EQ(info->sample_kind, 5);
        const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
        ASSERT_EQ(got.size(), subrip.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, subrip[i].start);
            EXPECT_EQ(got[i].duration, subrip[i].duration);
            EXPECT_EQ(got[i].text, subrip[i].text);
        }
        EXPECT_FALSE(log.has(L"demuxer_start_api Create temp file = %ls \n")) << log.dump();
        EXPECT_FALSE(log.has(kProblemLine)) << log.dump();
    }

    // A Spruce STL file is text: FFmpeg's stl demuxer reads it as before.
    WriteFile(dir.file("spruce.stl"), "$FontName = Arial\n00:00:01:00 , 00:00:03:00 , Spruce\n");
    qtest::Instance spruce(dir.file("spruce.stl"));
    ASSERT_EQ(spruce.select_and_start(0), 1);
    EXPECT_NE(std::memcmp(&qtest::Api().getstreaminfo_api(spruce.handle(), 0)->fourcc, "ebus", 4), 0);
    const std::vector<qtest::Sample> spruce_samples = qtest::ReadAll(spruce);
    ASSERT_EQ(spruce_samples.size(), 1u);
    EXPECT_EQ(spruce_samples[0].text, "Spruce\\n");
}

// A seek inside a showing subtitle comes back to it; the ones after follow.
TEST(EbuStlFiles, SeekLandsOnTheSubtitleShowing) {
    qtest::ScratchDir dir;
    fixtures::WriteEbuStlFile(dir.file("cues.stl"), fixtures::StlCues(5));
    qtest::Instance inst(dir.file("cues.stl"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    for (const int64_t target_ms : {4000, 2500, 13900}) {
        SCOPED_TRACE(target_ms);
        ASSERT_NE(qtest::Api().demuxer_seek_api(inst.handle(), target_ms * kTicksPerMs, 0, 0), -1);
        const qtest::Sample s = qtest::Fetch(inst.handle(), inst.stream_id());
        // 2.5 s falls between subtitles 1 (0-2 s) and 2: the next one comes.
        const int n = target_ms == 4000 ? 2 : target_ms == 2500 ? 2 : 5;
        EXPECT_EQ(s.start, (n - 1) * 3000 * kTicksPerMs);
        EXPECT_EQ(s.text, "Subtitle " + std::to_string(n) + "\\Nsecond row\\n");
    }
    ASSERT_NE(qtest::Api().demuxer_seek_api(inst.handle(), 7000 * kTicksPerMs, 0, 0), -1);
    const std::vector<qtest::Sample> rest = qtest::ReadAll(inst);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].text, "Subtitle 3\\N{\\i1}second row{\\i0}\\n");
    EXPECT_EQ(rest[2].start, 12000 * kTicksPerMs);
}

// Damaged files: refused, or served without what is damaged, each with its log line.
TEST(EbuStlFiles, DamagedFilesAreRefusedOrCutWithALogLine) {
    const std::string whole = fixtures::EbuStlBytes(fixtures::StlCues(3));
    StlFile counted = fixtures::StlCues(3);
    counted.tnb = "00010";
    StlFile bad_frame = fixtures::StlCues(3);
    bad_frame.blocks[1].in.f = 30; // past the 25 frames of a second
    StlFile none;
    // 99,999 blocks, the most a block count names (user data after the one subtitle), then one
    // subtitle more, which is not read.
    StlFile head;
    head.tnb = "99999";
    head.add(StlSubtitle(1, {0, 0, 1, 0}, {0, 0, 3, 0}, "kept"));
    StlFile user_data;
    user_data.add(StlSubtitle(2, {0, 0, 1, 0}, {0, 0, 3, 0}, "user data"));
    user_data.blocks[0].ebn = 0xFE;
    StlFile past;
    past.add(StlSubtitle(3, {0, 0, 5, 0}, {0, 0, 7, 0}, "past the count"));
    std::string oversized = fixtures::EbuStlBytes(head);
    const std::string user_block = fixtures::EbuStlBytes(user_data).substr(1024);
    for (int i = 1; i < 99999; ++i) oversized += user_block;
    oversized += fixtures::EbuStlBytes(past).substr(1024);
    const struct {
        const char* name;
        std::string bytes;
        int served; // subtitles; -1: start refuses
        const wchar_t* line;
        const char* says;
    } rows[] = {
        {"GSI cut short", whole.substr(0, 500), -1, kRefusedLine, "GSI block cut short"},
        {"block count past the end", fixtures::EbuStlBytes(counted), 3, kProblemLine, "names 10 TTI blocks"},
        {"last block cut short", whole.substr(0, whole.size() - 20), 2, kProblemLine, "cut short"},
        {"a time code out of range", fixtures::EbuStlBytes(bad_frame), 2, kProblemLine, "subtitle 2 damaged"},
        {"no subtitle at all", fixtures::EbuStlBytes(none), -1, kRefusedLine, "shows no subtitle"},
        {"blocks past the largest count", oversized, 1, kProblemLine, "past TTI block 99999"},
    };
    qtest::ScratchDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.file("damaged.stl"), row.bytes);
        qtest::LogCapture log;
        qtest::Instance inst(dir.file("damaged.stl"));
        const int32_t started = inst.select_and_start(0);
        EXPECT_EQ(started, row.served < 0 ? -1 : 1) << log.dump();
        if (started == 1) {
            EXPECT_EQ(qtest::ReadAll(inst).size(), static_cast<size_t>(row.served));
        }
        const int at = log.find(row.line);
        ASSERT_GE(at, 0) << log.dump();
        EXPECT_NE(qtest::Narrow(log.entries()[static_cast<size_t>(at)].text).find(row.says), std::string::npos)
            << log.dump();
    }
}

} // namespace
