// SPDX-License-Identifier: LGPL-2.1-or-later
// Every way the tool cannot do its job ends with its exit status and one line saying why, and
// nothing on stdout.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

namespace {

// Runs the tool once per table row with arguments that must fail, and checks the exit status, an
// empty stdout and a single stderr line. The files the rows refer to are written first, and an
// argument starting with "@" is turned into a scratch directory path just before the run. Rows
// expect status 2 when the command line itself is wrong and 1 when the plug-in, a file or a stream
// cannot be used. A last test holds --help to the opposite: status 0, text on stdout and nothing
// on stderr.
struct ErrorRow {
    const char* name;
    std::vector<std::string> args;  // "@" + name: a file of the scratch directory
    int exit_code;
    const char* message;            // what the one line must contain
};

TEST(ToolErrors, OneClearLineAndTheExitStatus) {
    qtest::ScratchDir dir;
    fixtures::Write(fixtures::SubRipCues(3, 1000, 500, true), dir.file("cues.mkv"));
    fixtures::MediaSpec empty = fixtures::SubRipCues(0, 1000, 500, true);
    // With no cues to give the file a length, the duration is set by hand.
    empty.duration_ms = 3000;
    fixtures::Write(empty, dir.file("empty.mkv"));
    // Serves two rows: as input that is no media file, and as a --png target that exists but is
    // not a directory.
    qtest::WriteFile(dir.file("notes.txt"), "not a media file\n");

    const ErrorRow rows[] = {
        {"plug-in missing", {"--plugin", "@no-such-plugin.so", "@cues.mkv"}, 1, "cannot load the plug-in"},
        {"library without the entry point", {"--plugin", QUOBIX_VELK_LOG_PATH, "@cues.mkv"}, 1,
         "exports no ExportDemuxerAPIs"},
        {"file missing", {"@missing.mkv"}, 1, "cannot open"},
        {"not a media file", {"@notes.txt"}, 1, "cannot open"},
        {"directory", {"@"}, 1, "is a directory"},
        {"video stream", {"--stream", "0", "@cues.mkv"}, 1, "is a video stream (mpeg4), not a subtitle stream"},
        {"no such stream", {"--stream", "7", "@cues.mkv"}, 1, "stream 7 does not exist"},
        {"stream without events", {"@empty.mkv"}, 1, "could not start stream 1"},
        {"pictures into a file", {"--png", "@notes.txt", "@cues.mkv"}, 1, "cannot use"},
        {"unknown format", {"--format", "xml", "@cues.mkv"}, 2, "--format is text, srt, vtt or json"},
        {"count not a number", {"--count", "many", "@cues.mkv"}, 2, "--count needs a number"},
        {"negative seek", {"--seek", "-1", "@cues.mkv"}, 2, "--seek needs a time in seconds"},
        {"value missing", {"@cues.mkv", "--stream"}, 2, "--stream needs a value"},
        {"two files", {"@cues.mkv", "@empty.mkv"}, 2, "more than one FILE"},
        {"unknown option", {"--colour", "@cues.mkv"}, 2, "unknown option --colour"},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args;
        // "@cues.mkv" becomes the path of cues.mkv; a bare "@" leaves an empty name, which gives
        // the directory row its directory.
        for (const std::string& a : row.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
        const tooltest::ToolResult run = tooltest::RunTool(args);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = run.err_lines();
        // Asserted, not expected, because lines[0] below needs a line to exist; a failure here
        // also ends the remaining rows.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(lines[0].rfind("quobix-dump: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(row.message), std::string::npos) << lines[0];
    }
}

TEST(ToolErrors, HelpIsNotAnError) {
    const tooltest::ToolResult run = tooltest::RunTool({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: quobix-dump", 0), 0u);
}

}  // namespace
