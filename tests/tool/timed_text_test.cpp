// SPDX-License-Identifier: LGPL-2.1-or-later
// The tool on the text tracks FFmpeg passes on as data (MP4 'stpp', 'wvtt') and on a TTML
// file, which FFmpeg does not open: listed as subtitle text, written out like any text stream.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using tooltest::RunTool;

// The same cues as WebVTT cue text and as TTML paragraphs.
const std::vector<fixtures::Event> kVttCues = {{1000, 2500, "<i>one</i>", {}}, {5000, 2500, "two", {}}};
// Start times and lengths match kVttCues, so one set of expected cues serves every source. Italics
// are written here as a tts:fontStyle attribute and still have to come out as the i tag.
const std::vector<fixtures::Event> kTtmlCues = {
    {1000, 2500, "<span xmlns:tts='http://www.w3.org/ns/ttml#styling' tts:fontStyle='italic'>one</span>", {}},
    {5000, 2500, "two", {}}};

// One input file: name labels failures, and codec is the word the listing has to show for its
// stream.
struct Made {
    const char* name;
    std::string path;
    const char* codec;
};

std::vector<Made> MakeSources(const qtest::ScratchDir& dir) {
    fixtures::WriteMp4TextTrack(dir.file("wvtt.mp4"), fixtures::WvttTrack(kVttCues, 2, true));
    fixtures::WriteMp4TextTrack(dir.file("stpp.mp4"), fixtures::StppTrack(kTtmlCues, false));
    qtest::WriteFile(dir.file("cues.ttml"), fixtures::TtmlDocument(kTtmlCues));
    return {{"wvtt", dir.file("wvtt.mp4"), "wvtt"}, {"stpp", dir.file("stpp.mp4"), "stpp"},
            {"TTML file", dir.file("cues.ttml"), "ttml"}};
}

TEST(ToolTimedText, ListedAsTextAndWrittenAsSubRip) {
    qtest::ScratchDir dir;
    for (const Made& source : MakeSources(dir)) {
        SCOPED_TRACE(source.name);
        tooltest::ExpectListedAsOneTextStream(source.path, source.codec);

        const tooltest::ToolResult srt = RunTool({"--format", "srt", source.path});
        ASSERT_EQ(srt.exit_code, 0) << srt.err;
        const std::vector<tooltest::SrtCue> cues = tooltest::ParseSrt(srt.out);
        ASSERT_EQ(cues.size(), 2u) << srt.out;
        EXPECT_EQ(cues[0].times, "00:00:01,000 --> 00:00:03,500");
        EXPECT_EQ(cues[0].lines, (std::vector<std::string>{"<i>one</i>"}));
        EXPECT_EQ(cues[1].times, "00:00:05,000 --> 00:00:07,500");
        EXPECT_EQ(cues[1].lines, (std::vector<std::string>{"two"}));

        for (const char* format : {"json", "vtt"}) {
            const tooltest::ToolResult run = RunTool({"--format", format, source.path});
            EXPECT_EQ(run.exit_code, 0) << format << ": " << run.err;
            EXPECT_NE(run.out.find("two"), std::string::npos) << format << ": " << run.out;
        }
    }
}

} // namespace
