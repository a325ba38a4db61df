// SPDX-License-Identifier: LGPL-2.1-or-later
// A long source shows a progress line on stderr when stderr is a terminal, and only then; the
// output itself stays clean.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolProgress, LongSourceOnATerminal) {
    qtest::ScratchDir dir;
    const std::string hour = dir.file("hour.mkv");
    const fixtures::Written written = fixtures::Write(fixtures::HourLongMatroska(25000), hour);
    const std::string short_file = dir.file("short.mkv");
    fixtures::Write(fixtures::SubRipCues(5, 1000, 500, true), short_file);

    tooltest::RunOptions terminal;
    terminal.stderr_on_terminal = true;
    const tooltest::ToolResult shown = tooltest::RunTool({"--format", "srt", hour}, terminal);
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_NE(shown.err.find("quobix-dump: 00:00:00 of 01:00:00 (0%)"), std::string::npos) << shown.err.substr(0, 200);
    EXPECT_NE(shown.err.find("of 01:00:00 (99%)"), std::string::npos);
    // The line is cleared at the end, and none of it reaches the SubRip output.
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
    EXPECT_EQ(shown.out.find('\033'), std::string::npos);
    EXPECT_EQ(tooltest::ParseSrt(shown.out).size(), written.events.size());

    const tooltest::ToolResult piped = tooltest::RunTool({"--format", "srt", hour});
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, shown.out);

    const tooltest::ToolResult short_run = tooltest::RunTool({short_file}, terminal);
    EXPECT_EQ(short_run.exit_code, 0);
    EXPECT_EQ(short_run.err, "");
}

}  // namespace
