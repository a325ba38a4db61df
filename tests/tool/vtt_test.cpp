// SPDX-License-Identifier: LGPL-2.1-or-later
// --format vtt: the WebVTT file FFmpeg's own webvtt encoder and muxer make of the same track.
#include "ffmpeg_webvtt.h"
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

namespace {

using tooltest::RunTool;

// The cue texts of a WebVTT file as the tool writes it: the signature, then per cue an empty
// line, the time line and text lines up to the next empty line.
std::vector<std::string> VttCueTexts(const std::string& file) {
    const std::vector<std::string> lines = tooltest::SplitLines(file);
    std::vector<std::string> texts;
    EXPECT_FALSE(lines.empty() || lines[0] != "WEBVTT") << file;
    for (size_t i = 1; i < lines.size();) {
        EXPECT_EQ(lines[i], "") << "line " << i + 1;
        ++i;
        EXPECT_NE(i < lines.size() ? lines[i].find(" --> ") : std::string::npos, std::string::npos)
            << "no time line at line " << i + 1;
        std::string text;
        for (++i; i < lines.size() && !lines[i].empty(); ++i) text += lines[i] + "\n";
        texts.push_back(text);
    }
    return texts;
}

// SubRip cues with italics and line breaks, all longer than a second (so the plug-in keeps
// their times), one past an hour.
TEST(ToolVtt, WritesTheFileFFmpegWritesForASubRipTrack) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.layout = "vs";
    media.events = {
        {1000, 2500, "Plain line", {}},
        {4000, 3000, "Hello, <i>world</i>\nsecond line", {}},
        {8000, 1500, "<i>two\nlines</i> in italics", {}},
        {10000, 2000, "<b>bold</b>, <u>under</u> &amp; <font color=\"#ff0000\">red</font>", {}},
        {13000, 4000, "three\nshort\nlines, 中文字幕", {}},
        {3725000, 1250, "<i>an hour</i> later", {}},
    };
    const std::string mkv = dir.file("track.mkv");
    const fixtures::Written written = fixtures::Write(media, mkv);

    const tooltest::ToolResult run = RunTool({"--format", "vtt", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const tooltest::WebVttReference ffmpeg = tooltest::FFmpegWebVtt(mkv, written.subtitle_index);
    ASSERT_EQ(ffmpeg.cue_texts.size(), media.events.size());
    EXPECT_EQ(run.out, ffmpeg.file);
}

// ASS events reach the tool with their override blocks; each row's cue as FFmpeg's encoder
// writes it, or (ours set) where FFmpeg's would show wrong in a browser, what the tool writes.
struct AssRow {
    const char* ass;
    const char* ours;  // null: the same as FFmpeg
};

const AssRow kAssRows[] = {
    {"{\\i1}it{\\i0} plain", nullptr},
    {"{\\b1}bold{\\b0} {\\u1}under{\\u0}", nullptr},
    {"{\\b700}weight{\\b400} is no switch", nullptr},
    {"{\\s1}no strike-out{\\s0}", nullptr},
    {"{\\i1}a{\\b1}b{\\i0}c{\\b0}d", nullptr},  // closing i closes the b opened inside it
    {"{\\i1}{\\i1}twice{\\i0}", nullptr},
    {"{\\i1\\b1}both{\\r}reset", nullptr},
    {"{\\i1}open to the end", nullptr},
    {"{\\i1}first\\N{\\i}second", nullptr},
    {"{\\c&H0000FF&\\fs30\\pos(10,20)\\an8}placed", nullptr},
    {"{\\t(0,500,\\fs40)\\i1}animated", nullptr},
    {"one\\Ntwo\\nthree", nullptr},
    {"2 > 1, {braces} stay", "2 > 1,  stay\n"},  // a renderer shows no {...} block
    {"line\\N\\Nafter a blank", "line\nafter a blank\n"},
    {"{\\i1}\\Nitalic after a break", "<i>italic after a break</i>\n"},
    {"hard\\hspace", "hard\xC2\xA0space\n"},
    {"fish & chips", "fish &amp; chips\n"},
    {"{\\i1}cut off {\\b1 block", "<i>cut off <b></b></i>\n"},  // last: FFmpeg leaves <i><b> open
};

TEST(ToolVtt, TurnsAssOverrideBlocksIntoTheTagsFFmpegWrites) {
    qtest::ScratchDir dir;
    const fixtures::MediaSpec media = tooltest::AssTrack(kAssRows);
    const std::string mkv = dir.file("ass.mkv");
    const fixtures::Written written = fixtures::Write(media, mkv);

    const tooltest::ToolResult run = RunTool({"--format", "vtt", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> cues = VttCueTexts(run.out);
    const tooltest::WebVttReference ffmpeg = tooltest::FFmpegWebVtt(mkv, written.subtitle_index);
    ASSERT_EQ(cues.size(), std::size(kAssRows));
    ASSERT_EQ(ffmpeg.cue_texts.size(), std::size(kAssRows));
    for (size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(kAssRows[i].ass);
        EXPECT_EQ(cues[i], kAssRows[i].ours ? kAssRows[i].ours : ffmpeg.cue_texts[i] + "\n");
    }
}

}  // namespace
