// SPDX-License-Identifier: LGPL-2.1-or-later
// What the temporary copy changes so that FFmpeg's demuxers read every cue: old Mac line ends,
// WebVTT blocks without cue text, and the last letter glibc's WINDOWS-1258 holds back.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include "record.h"

#include "Host/Velk_Log/VelkLogHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Event;

namespace {

// Writes subtitle files whose raw bytes FFmpeg's demuxers would misread, plays them through the
// plug-in and compares the delivered texts. Start does the work for every test here: it runs one
// instance over a file, collects the samples, and checks that a temporary copy was made and has
// been removed again. WithLineEnds turns the fixtures' LF files into CR or CR LF ones. Most rows
// share kCues and kTexts, so whatever the file looks like, the same two texts must come out.
struct Started {
    int32_t result = 0;
    std::vector<std::string> texts;
    std::string copy_name;  // the copy's file name, as the open line logged it
};

// Locals die in reverse order, so the temporary directory is set up before the instance exists and
// outlives it.
Started Start(const std::string& path, const wchar_t* charset = nullptr) {
    qtest::ScopedTmpDir tmp;
    qtest::LogCapture log;
    qtest::Instance inst(path, charset);
    Started s;
    s.result = inst.select_and_start(0);
    for (const auto& e : log.entries()) {
        // Matches the unexpanded format, which is the same for every path; the path itself is then
        // cut from the expanded text.
        if (e.format == L"[Quobix]Start api open file :%ls \n") {
            std::string opened = qtest::Narrow(e.text);
            opened = opened.substr(0, opened.find_last_not_of(" \n") + 1);  // the line's own " \n"
            // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1
            // wraps to 0, so the whole line would stay.
            s.copy_name = opened.substr(opened.rfind('/') + 1);
        }
    }
    if (s.result == 1) {
        for (const qtest::Sample& sample : qtest::ReadAll(inst)) s.texts.push_back(sample.text);
        // Looks through the opaque handle at the plug-in's own record, since the flag has no call
        // in the table that this test could ask.
        EXPECT_EQ(static_cast<demux_plugin_s*>(inst.handle())->has_temp_copy, 1);
    }
    // Checked while the instance is still alive, so the copy has to go before destroy is called.
    EXPECT_TRUE(tmp.entries().empty()) << "the copy must be gone after start";
    return s;
}

// Expects bare LF in the input. A CR already there is copied, so "a\r\n" with the end "\r\n" would
// become "a\r\r\n".
std::string WithLineEnds(std::string text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Start and duration in milliseconds: 1000 and 1500 is the cue from 1.000 to 2.500 s that the
// WebVTT rows spell out. The comma in the first text shows that the last field is kept whole; cut
// at each comma it would end at "First".
const std::vector<Event> kCues = {{1000, 1500, "First, one", {}}, {3000, 1500, "Second", {}}};
const std::vector<std::string> kTexts = {"First, one\\n", "Second\\n"};

TEST(CopyText, ScriptsWithOldMacLineEndsYieldTheirCues) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        const char* file;
        const char* format;
        bool ssa;
        const char* end;
    };
    const Row rows[] = {
        {"ASS, lone CR", "cr.ass", "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", false, "\r"},
        {"SSA, lone CR", "cr.ssa", "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true, "\r"},
        {"ASS, CR LF stays", "crlf.ass", "Layer, Start, End, Style, Name, Text", false, "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.file);
        fixtures::WriteAssScript(path, row.format, kCues, row.ssa);
        // The fixture is written with its own line ends first, then read back and rewritten under
        // the same name.
        qtest::WriteFile(path, WithLineEnds(qtest::ReadFile(path), row.end));
        const Started s = Start(path);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.texts, kTexts);
    }
    // SubRip coped before and still does.
    const std::string srt = dir.file("cr.srt");
    fixtures::WriteSrtFile(srt, kCues);
    qtest::WriteFile(srt, WithLineEnds(qtest::ReadFile(srt), "\r"));
    EXPECT_EQ(Start(srt).texts, kTexts);
}

TEST(CopyText, WebVttFilesGetACopyWithoutStyleBlocks) {
    qtest::ScratchDir dir;
    // The same cues as kCues in WebVTT form, so every row can be held against kTexts.
    const std::string cues = "00:00:01.000 --> 00:00:02.500\nFirst, one\n\n00:00:03.000 --> 00:00:04.500\nSecond\n";
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        const wchar_t* charset;
    };
    const Row rows[] = {
        {"STYLE block", "style.vtt", "WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\n" + cues, nullptr},
        {"REGION block", "region.vtt", "WEBVTT\n\nREGION\nid:fred\nwidth:40%\n\n" + cues, nullptr},
        {"old-draft Region lines", "draft.vtt", "WEBVTT\n\nRegion: id=fred width=40%\nRegion: id=bill\n\n" + cues,
         nullptr},
        {"both, CR LF, .webvtt", "both.webvtt",
         WithLineEnds("WEBVTT - a title\nKind: captions\n\nNOTE made by hand\n\nSTYLE\n::cue { color: lime }\n\n"
                      "REGION\nid:r\n\n" + cues, "\r\n"),
         nullptr},
        {"a STYLE block between cues", "between.vtt",
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nFirst, one\n\nSTYLE\n::cue {}\n\n"
         "00:00:03.000 --> 00:00:04.500\nSecond\n",
         nullptr},
        {"UTF-16LE with a byte-order mark", "utf16.vtt",
         std::string("\xff\xfe", 2) + [&] {
             const std::string utf8 = "WEBVTT\n\nSTYLE\n::cue {}\n\n" + cues;
             std::string utf16;
             // Puts a zero byte after each character, which is UTF-16LE only because the text is
             // pure ASCII: 'W' becomes 57 00. The braces build a string of two characters;
             // parentheses would pick the constructor that takes a count.
             for (char c : utf8) utf16 += std::string{c, '\0'};
             return utf16;
         }(),
         nullptr},
        {"a set given", "given.vtt", "WEBVTT\n\nSTYLE\n::cue {}\n\n" + cues, L"UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.file);
        qtest::WriteFile(path, row.bytes);
        const Started s = Start(path, row.charset);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.texts, kTexts);
        // A source named .webvtt must also yield a copy ending in .vtt. Had the copy kept the
        // name's own ending, the last four characters would be "bvtt".
        EXPECT_EQ(s.copy_name.substr(s.copy_name.size() - 4), ".vtt") << s.copy_name;
    }
}

// glibc's WINDOWS-1258 holds back a letter for a tone mark that may follow; at the end of the
// file only the flush releases it.
TEST(CopyText, TheLastLetterOfAVietnameseFileIsKept) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("vi.srt");
    // The literal is split because a hex escape takes in every hex digit after it: "\xF0a" would
    // be read as one escape. In this set F2 is a combining dot below, so "a" and F2 come out as
    // the single letter U+1EA1. No newline follows the final "c".
    qtest::WriteFile(path, "1\n00:00:01,000 --> 00:00:02,500\nXin ch\xE0o\n\n2\n00:00:03,000 --> 00:00:04,500\n\xF0" "a\xF2" "c");
    EXPECT_EQ(Start(path, L"WINDOWS-1258").texts,
              (std::vector<std::string>{"Xin ch\xC3\xA0o\\n", "\xC4\x91\xE1\xBA\xA1" "c\\n"}));
}

// Detected Japanese is read as Windows' code page 932: glibc's SHIFT_JIS would turn each
// backslash of an override tag or line break into a yen sign.
TEST(CopyText, DetectedJapaneseKeepsItsBackslashes) {
    qtest::ScratchDir dir;
    const std::vector<Event> cues = {
        {1000, 1500, "{\\i1}明日の朝八時に駅で会いましょう。{\\i0}\\N二行目", {}},
        {3000, 1500, "この事件の真相を知っていますか？", {}},
        {5000, 1500, "彼はもう二度と戻らないと言った。~", {}},
        {7000, 1500, "この街の夜はとても美しい。", {}},
    };
    const std::string path = dir.file("ja.ass");
    fixtures::WriteAssFile(path, cues, "CP932");
    // No set is given, so the result depends on detection.
    const Started s = Start(path);
    std::vector<std::string> want;
    // The override tags and the \N must come back unchanged, each with its backslash.
    for (const Event& e : cues) want.push_back(e.text + "\\n");
    EXPECT_EQ(s.texts, want);
}

} // namespace
