// SPDX-License-Identifier: LGPL-2.1-or-later
// Captions inside video through the tool: --list marks the video stream that carries them and
// lists its other caption services after the container's streams, and --stream prints any of
// them like any text stream's cues.
#include "tool_support.h"

#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

namespace {

using tooltest::Words;

// Writes a video whose only possible caption is HELLO, with the carriage alone differing between
// callers. A pop-on caption is loaded out of sight and appears only at the end-of-caption code, so
// the cue runs from position 25 to 75, not from the load at 5. The tests expect 1 s to 3 s, which
// makes 25 positions one second.
fixtures::CaptionedVideo Captioned(const qtest::ScratchDir& dir, fixtures::CaptionCarriage carriage, const std::string& name) {
    fixtures::CaptionedVideoOptions options;
    options.carriage = carriage;
    options.script = fixtures::CaptionScript(100);
    fixtures::Cea608 cc;
    options.script.put(5, cc.load_pop_on("HELLO"));
    options.script.put(25, cc.end_of_caption());
    options.script.put(75, cc.erase_displayed());
    return fixtures::WriteCaptionedVideo(options, dir.file(name));
}

TEST(ToolCaptions, ListMarksCaptionedVideoAndStreamPrintsItsCaptions) {
    qtest::ScratchDir dir;
    const fixtures::CaptionedVideo with = Captioned(dir, fixtures::CaptionCarriage::Standard, "with.ts");
    // The script is still filled in for this file; carriage None keeps it out of the video, so the
    // two files differ only in their captions.
    const fixtures::CaptionedVideo without = Captioned(dir, fixtures::CaptionCarriage::None, "without.ts");

    const tooltest::ToolResult listed = tooltest::RunTool({"--list", with.path});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    const std::vector<std::string> lines = tooltest::SplitLines(listed.out);
    // One heading line and one stream row: CC1 gets no row of its own but is noted on the video's.
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"0", "video", "h264", "-", "text,", "c608", "captions"}));
    const tooltest::ToolResult plain = tooltest::RunTool({"--list", without.path});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The number of lines is not asserted here, so at(1) is used: a missing row throws and fails
    // the test instead of reading past the end.
    EXPECT_EQ(Words(tooltest::SplitLines(plain.out).at(1)), (std::vector<std::string>{"0", "video", "h264", "-"}));

    // The index is the video stream's own; naming it reads the captions it carries.
    const tooltest::ToolResult shown = tooltest::RunTool({"--stream", "0", "--format", "srt", with.path});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, "1\n00:00:01,000 --> 00:00:03,000\nHELLO\n\n");
    // The same index is refused when the video carries no captions, so --stream 0 depends on what
    // is in the stream, not on its type alone.
    const tooltest::ToolResult refused = tooltest::RunTool({"--stream", "0", without.path});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("is a video stream (h264), not a subtitle stream"), std::string::npos) << refused.err;
}

// Without --stream, a file of no subtitle stream shows the captions of its first captioned video.
TEST(ToolCaptions, WithoutStreamTheFirstCaptionedVideoIsRead) {
    qtest::ScratchDir dir;
    const fixtures::CaptionedVideo with = Captioned(dir, fixtures::CaptionCarriage::Standard, "with.ts");
    const fixtures::CaptionedVideo without = Captioned(dir, fixtures::CaptionCarriage::None, "without.ts");
    const tooltest::ToolResult shown = tooltest::RunTool({"--format", "srt", with.path});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, "1\n00:00:01,000 --> 00:00:03,000\nHELLO\n\n");
    const tooltest::ToolResult none = tooltest::RunTool({without.path});
    EXPECT_EQ(none.exit_code, 1);
    // The whole of stderr is compared, so a second line or a changed path fails too.
    EXPECT_EQ(none.err_lines(), (std::vector<std::string>{"quobix-dump: " + without.path +
                                                           " has no subtitle stream and no captions in its video "
                                                           "(--list shows its streams)"}));
}

// Every caption service at once: CC1 on the video's own row, the others as rows of their own
// under the indexes the plug-in lists; --stream reads each.
TEST(ToolCaptions, ListShowsEveryServiceAndStreamReadsOne) {
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    // At 25 positions a second 150 gives six seconds, enough for the CC3 cue below, which ends at
    // 5 s. The script must have its length before PutEveryService fills it in place, and both must
    // come before the file is written.
    options.script = fixtures::CaptionScript(150);
    fixtures::PutEveryService(options.script);
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("every.ts"));

    const tooltest::ToolResult listed = tooltest::RunTool({"--list", video.path});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    const std::vector<std::string> lines = tooltest::SplitLines(listed.out);
    // The container has one stream, index 0, so the other services are numbered on from 1: first
    // CC2 to CC4, then the 708 services. A change in this order also changes what --stream 2, 4
    // and 6 mean below.
    const std::vector<std::vector<std::string>> expected = {
        {"0", "video", "h264", "-", "text,", "c608", "captions"},
        {"1", "captions", "c608", "-", "text,", "CC2"},
        {"2", "captions", "c608", "-", "text,", "CC3"},
        {"3", "captions", "c608", "-", "text,", "CC4"},
        {"4", "captions", "c708", "-", "text,", "708", "service", "1"},
        {"5", "captions", "c708", "-", "text,", "708", "service", "2"},
    };
    // The extra line is the heading. The assertion must stay ahead of the loop, which indexes
    // lines[i + 1] unchecked.
    ASSERT_EQ(lines.size(), expected.size() + 1) << listed.out;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Words(lines[i + 1]), expected[i]);

    const tooltest::ToolResult cc3 = tooltest::RunTool({"--stream", "2", "--format", "srt", video.path});
    ASSERT_EQ(cc3.exit_code, 0) << cc3.err;
    EXPECT_EQ(cc3.out, "1\n00:00:03,000 --> 00:00:05,000\nTHIRD THREE\n\n");
    // --count 1 stops after the first cue of 708 service 1, so the full output can be compared
    // whatever the service shows later. Its two rows come out as two lines of one cue.
    const tooltest::ToolResult dtvcc = tooltest::RunTool({"--stream", "4", "--count", "1", "--format", "srt", video.path});
    ASSERT_EQ(dtvcc.exit_code, 0) << dtvcc.err;
    EXPECT_EQ(dtvcc.out, "1\n00:00:01,600 --> 00:00:02,400\nPOP ON\nWINDOW\n\n");
    // One past the last listed index, 5, so this checks the upper bound of the caption indexes.
    const tooltest::ToolResult none = tooltest::RunTool({"--stream", "6", video.path});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_NE(none.err.find("stream 6 does not exist"), std::string::npos) << none.err;
}

} // namespace
