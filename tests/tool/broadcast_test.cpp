// SPDX-License-Identifier: LGPL-2.1-or-later
// The tool on broadcasters' forms: an EBU-STL file, which FFmpeg does not read (whatever it is
// called), and a DVB teletext recording, each listed as one text stream and written out as its
// subtitles' text.
#include "tool_support.h"

#include "fixtures/broadcast.h"
#include "support/plugin.h"

#include <gtest/gtest.h>


namespace {

using tooltest::RunTool;

TEST(ToolBroadcast, EbuStlFileUnderAnyNameListsAndReadsItsSubtitles) {
    qtest::ScratchDir dir;
    const std::string bytes = fixtures::EbuStlBytes(fixtures::StlCues(3));
    for (const char* name : {"cues.stl", "cues.txt", "cues"}) {
        SCOPED_TRACE(name);
        qtest::WriteFile(dir.file(name), bytes);
        tooltest::ExpectListedAsOneTextStream(dir.file(name), "ebu_stl");
        const tooltest::ToolResult srt = RunTool({"--format", "srt", dir.file(name)});
        ASSERT_EQ(srt.exit_code, 0) << srt.err;
        const std::vector<tooltest::SrtCue> cues = tooltest::ParseSrt(srt.out);
        ASSERT_EQ(cues.size(), 3u) << srt.out;
        EXPECT_EQ(cues[0].times, "00:00:00,000 --> 00:00:02,000");
        EXPECT_EQ(cues[0].lines, (std::vector<std::string>{"Subtitle 1", "second row"}));
        EXPECT_EQ(cues[2].times, "00:00:06,000 --> 00:00:08,000");
        EXPECT_EQ(cues[2].lines, (std::vector<std::string>{"Subtitle 3", "<i>second row</i>"}));
    }
}

TEST(ToolBroadcast, TeletextRecordingShowsItsSubtitlePage) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("teletext.ts");
    fixtures::WriteTeletextTs(path, fixtures::TeletextSubtitles());
    tooltest::ExpectListedAsOneTextStream(path, "dvb_teletext");
    const tooltest::ToolResult srt = RunTool({"--format", "srt", path});
    ASSERT_EQ(srt.exit_code, 0) << srt.err;
    const std::vector<tooltest::SrtCue> cues = tooltest::ParseSrt(srt.out);
    ASSERT_EQ(cues.size(), 2u) << srt.out;
    EXPECT_EQ(cues[0].times, "00:00:01,000 --> 00:00:03,500");
    EXPECT_EQ(cues[0].lines, (std::vector<std::string>{"Hello, teletext!", "Second row"}));
    EXPECT_EQ(cues[1].lines, (std::vector<std::string>{"Third subtitle"}));
}

}  // namespace
