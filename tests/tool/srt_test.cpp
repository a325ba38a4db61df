// SPDX-License-Identifier: LGPL-2.1-or-later
// --format srt: a valid SubRip file whose cues FFmpeg reads back as the source's cues, with the
// ASS markup the plug-in passes through turned into SubRip tags.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

namespace {

using tooltest::Cue;
using tooltest::RunTool;

// Cues of one or two lines with the tags SubRip has; one without duration markup at all.
fixtures::MediaSpec SubRipTrack() {
    fixtures::MediaSpec media;
    media.layout = "vs";
    media.events = {
        {1000, 2500, "Plain line", {}},
        {4000, 3000, "Hello, <i>world</i>\nsecond line", {}},
        {8000, 800, "<b>Short</b> and <u>under</u>", {}},           // lengthened to 2 s
        {10000, 1000, "<font color=\"#ff0000\">red</font> text", {}},  // exactly 1 s: lengthened
        {12000, 1001, "<i>two\nlines</i> in italics", {}},
        {14000, 1500, "brackets [stay] text, 中文字幕", {}},  // braces: webvtt_parser_test.cpp
        {16000, 4000, "<s>struck</s> <font color=\"#00ff00\">green\nacross</font> lines", {}},
    };
    return media;
}

TEST(ToolSrt, ReproducesTheCuesOfAMatroskaSubRipTrack) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("track.mkv");
    const fixtures::Written written = fixtures::Write(SubRipTrack(), mkv);

    const tooltest::ToolResult run = RunTool({"--format", "srt", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<tooltest::SrtCue> parsed = tooltest::ParseSrt(run.out);
    ASSERT_EQ(parsed.size(), written.events.size());
    EXPECT_EQ(parsed[1].lines, (std::vector<std::string>{"Hello, <i>world</i>", "second line"}));
    EXPECT_EQ(parsed[2].times, "00:00:08,000 --> 00:00:10,000");

    const std::string srt = dir.file("out.srt");
    qtest::WriteFile(srt, run.out);
    const std::vector<Cue> source = tooltest::ReadCues(mkv, written.subtitle_index);
    const std::vector<Cue> reread = tooltest::ReadCues(srt);
    ASSERT_EQ(reread.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i + 1) + ": " + source[i].text);
        EXPECT_EQ(reread[i].text, source[i].text);
        EXPECT_EQ(reread[i].start_ms, source[i].start_ms);
        // The plug-in lengthens a cue of one second or less to two.
        const int64_t duration = source[i].end_ms - source[i].start_ms;
        EXPECT_EQ(reread[i].end_ms, source[i].start_ms + (duration <= 1000 ? 2000 : duration));
    }
}

// ASS events pass through the plug-in with their override blocks; SubRip keeps what it can say.
struct AssRow {
    const char* ass;
    std::vector<std::string> srt;
};

const AssRow kAssRows[] = {
    {"{\\i1}it{\\i0} plain", {"<i>it</i> plain"}},
    {"{\\b1}bold{\\b0}", {"<b>bold</b>"}},
    {"{\\b700}heavy{\\b400} normal", {"<b>heavy</b> normal"}},
    {"{\\u1}under{\\u0}", {"<u>under</u>"}},
    {"{\\s1}gone{\\s0}", {"<s>gone</s>"}},
    {"{\\c&H0000FF&}red{\\c}", {"<font color=\"#ff0000\">red</font>"}},
    {"{\\1c&HFF8000&}left open", {"<font color=\"#0080ff\">left open</font>"}},
    {"{\\pos(10,20)\\fs30\\an8}placed", {"placed"}},
    {"one\\Ntwo\\nthree", {"one", "two", "three"}},
    {"{\\i1}open to the end", {"<i>open to the end</i>"}},
    {"{\\i1\\b1}both{\\r}reset", {"<i><b>both</b></i>reset"}},
    {"hard\\hspace", {"hard\xC2\xA0space"}},
    {"line\\N\\Nafter a blank", {"line", "after a blank"}},
    {"{\\i1}first\\N{\\i0}second", {"<i>first", "</i>second"}},
    {"{\\t(0,500,\\fs40)\\i1}animated", {"<i>animated</i>"}},
};

TEST(ToolSrt, TurnsAssOverrideBlocksIntoSubRipTags) {
    qtest::ScratchDir dir;
    const fixtures::MediaSpec media = tooltest::AssTrack(kAssRows);
    const std::string mkv = dir.file("ass.mkv");
    fixtures::Write(media, mkv);

    const tooltest::ToolResult run = RunTool({"--format", "srt", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<tooltest::SrtCue> cues = tooltest::ParseSrt(run.out);
    ASSERT_EQ(cues.size(), std::size(kAssRows));
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(kAssRows[i].ass);
        EXPECT_EQ(cues[i].lines, kAssRows[i].srt);
    }
}

// Neither SubRip nor WebVTT holds pictures; WebVTT's file is still a valid, empty one.
TEST(ToolSrt, SkipsPictureStreamsAndSaysSo) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("vob.mkv");
    fixtures::Write(fixtures::BitmapEvents(fixtures::Codec::DvdSub, 2, 720, 576), mkv);
    const struct {
        const char* format;
        const char* out;
        const char* says;
    } rows[] = {{"srt", "", "SubRip cannot hold"}, {"vtt", "WEBVTT\n", "WebVTT cannot hold"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        const tooltest::ToolResult run = RunTool({"--format", row.format, mkv});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, row.out);
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("--png"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
}

}  // namespace

namespace {

// A cue longer than a sample's 32-bit duration reaches the tool in pieces; SubRip and WebVTT
// get it back as the one cue it is, next to a cue that merely follows it with the same text.
TEST(ToolCuePieces, LongCuesComeBackWhole) {
    qtest::ScratchDir dir;
    const std::string srt = dir.file("long.srt");
    qtest::WriteFile(srt,
                     "1\n00:00:01,000 --> 00:03:36,000\nfits\n\n"
                     "2\n00:16:41,000 --> 00:33:22,000\nlong\n\n"
                     "3\n00:33:22,000 --> 00:33:30,000\nlong\n\n"
                     "4\n100:00:10,000 --> 100:00:20,000\nlate\n\n");
    const tooltest::ToolResult as_srt = RunTool({"--format", "srt", srt});
    ASSERT_EQ(as_srt.exit_code, 0) << as_srt.err;
    EXPECT_EQ(as_srt.out,
              "1\n00:00:01,000 --> 00:03:36,000\nfits\n\n"
              "2\n00:16:41,000 --> 00:33:22,000\nlong\n\n"
              "3\n00:33:22,000 --> 00:33:30,000\nlong\n\n"
              "4\n100:00:10,000 --> 100:00:20,000\nlate\n\n");
    const tooltest::ToolResult as_vtt = RunTool({"--format", "vtt", srt});
    ASSERT_EQ(as_vtt.exit_code, 0) << as_vtt.err;
    EXPECT_EQ(as_vtt.out,
              "WEBVTT\n\n00:01.000 --> 03:36.000\nfits\n\n16:41.000 --> 33:22.000\nlong\n\n"
              "33:22.000 --> 33:30.000\nlong\n\n100:00:10.000 --> 100:00:20.000\nlate\n");
}

}  // namespace
