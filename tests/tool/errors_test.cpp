// SPDX-License-Identifier: LGPL-2.1-or-later
// Every way the tool cannot do its job ends with its exit status and one line saying why, and
// nothing on stdout.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One run of the tool that must fail. The table is the test: a new failure needs only a new row,
// provided it prints exactly one line on stderr.
struct ErrorRow {
    const char* name;
    std::vector<std::string> args;  // "@" + name: a file of the scratch directory
    // In the rows below 2 means the command line itself is wrong, such as an unknown option or a
    // bad value, and 1 means a well-formed request that could not be carried out.
    int exit_code;
    const char* message;            // what the one line must contain
};

TEST(ToolErrors, OneClearLineAndTheExitStatus) {
    qtest::ScratchDir dir;
    // The last argument puts a video stream ahead of the cues, so stream 0 is the video that the
    // "video stream" row asks for and the subtitles are stream 1.
    fixtures::Write(fixtures::SubRipCues(3, 1000, 500, true), dir.file("cues.mkv"));
    // A subtitle stream with no cue in it, so the tool finds a stream to read and fails only on
    // its lack of events. The duration is given by hand because there is no cue to show how long
    // the file is.
    fixtures::MediaSpec empty = fixtures::SubRipCues(0, 1000, 500, true);
    empty.duration_ms = 3000;
    fixtures::Write(empty, dir.file("empty.mkv"));
    qtest::WriteFile(dir.file("notes.txt"), "not a media file\n");
    qtest::WriteFile(dir.file("empty.srt"), "");
    // A timing line with no text under it: the file is not empty, yet no cue comes out of it, so
    // it must get a different message from empty.srt.
    qtest::WriteFile(dir.file("timing-only.srt"), "1\n00:00:01,000 --> 00:00:02,000\n\n");
    qtest::WriteFile(dir.file("cues.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");

    // Each row breaks one thing and otherwise uses files that exist, so the message can only come
    // from that fault. The "directory" row's bare "@" becomes the scratch directory itself. The
    // refused URL points at the local machine, so no outside network is needed.
    const ErrorRow rows[] = {
        {"plug-in missing", {"--plugin", "@no-such-plugin.so", "@cues.mkv"}, 1, "cannot load the plug-in"},
        {"library without the entry point", {"--plugin", QUOBIX_VELK_LOG_PATH, "@cues.mkv"}, 1,
         "exports no ExportDemuxerAPIs"},
        {"file missing", {"@missing.mkv"}, 1, "cannot open"},
        {"not a media file", {"@notes.txt"}, 1, "it is not a subtitle file, nor any media file FFmpeg reads"},
        {"empty file", {"@empty.srt"}, 1, "the file is empty"},
        {"a file FFmpeg reads no cue from", {"@timing-only.srt"}, 1, "stream 0 of"},
        {"directory", {"@"}, 1, "is a directory"},
        {"URL refused", {"http://127.0.0.1:1/cues.srt"}, 1, "cannot open http://127.0.0.1:1/cues.srt: Connection refused"},
        {"URL of no protocol", {"nosuch://host/cues.srt"}, 1, "Protocol not found"},
        {"character set iconv does not know", {"--charset", "NO-SUCH-SET", "@cues.srt"}, 2,
         "--charset NO-SUCH-SET: iconv knows no character set of that name"},
        {"standard input empty", {"-"}, 1, "standard input is empty"},
        {"pictures into a missing folder's folder", {"--png", "@missing/pictures", "@cues.mkv"}, 1,
         "the folder it would go in does not exist"},
        {"video stream", {"--stream", "0", "@cues.mkv"}, 1, "is a video stream (mpeg4), not a subtitle stream"},
        {"no such stream", {"--stream", "7", "@cues.mkv"}, 1, "stream 7 does not exist"},
        {"stream without events", {"@empty.mkv"}, 1, "holds no cue: FFmpeg reads nothing from it"},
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
        // Only a leading "@" is replaced; options, "-" and URLs pass through as written. For "@"
        // alone substr(1) is the empty string, which is valid because the position equals the
        // length.
        for (const std::string& a : row.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
        const tooltest::ToolResult run = tooltest::RunTool(args);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = run.err_lines();
        // This must be fatal, since lines[0] is read next. It ends the whole test, so later rows
        // are not run after a failure here.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind with position 0 can match only at the start, so this is a "starts with" check.
        EXPECT_EQ(lines[0].rfind("quobix-dump: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(row.message), std::string::npos) << lines[0];
    }
    // Looks back at the "--png" row with the missing parent folder: the refusal must come without
    // creating that parent.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));  // no tree made for a typo
}

TEST(ToolErrors, HelpIsNotAnError) {
    // Help that was asked for goes to stdout with status 0, the reverse of the rows above, where
    // stdout stays empty.
    const tooltest::ToolResult run = tooltest::RunTool({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: quobix-dump", 0), 0u);
}

}  // namespace

namespace {

// "-": a subtitle file on standard input reads as the same file named, through a private copy
// that is gone when the tool ends.
TEST(ToolStdin, ReadsASubtitleFileFromStandardInput) {
    qtest::ScratchDir dir;
    // Three kinds of input, because on standard input the tool gets no file name and has only the
    // bytes to tell SubRip, ASS and Matroska apart.
    fixtures::WriteSrtFile(dir.file("cues.srt"), {{1000, 1500, "<i>first</i>", {}}, {3000, 1500, "second", {}}});
    fixtures::WriteAssFile(dir.file("cues.ass"), {{1000, 1500, "{\\i1}styled{\\i0}", {}}});
    fixtures::Write(fixtures::SubRipCues(2, 1000, 1500, true), dir.file("cues.mkv"));
    // A temporary directory of the test's own, so that a copy left behind can be found without
    // meeting files of other programs.
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    const char* old_tmp = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned. After that old_tmp
    // serves only to tell a variable that was unset from one that was set but empty.
    const std::string saved = old_tmp ? old_tmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    for (const char* name : {"cues.srt", "cues.ass", "cues.mkv"}) {
        SCOPED_TRACE(name);
        // The run on the named file is the reference, so no expected text is spelled out for each
        // format.
        const tooltest::ToolResult named = tooltest::RunTool({"--format", "srt", dir.file(name)});
        ASSERT_EQ(named.exit_code, 0) << named.err;
        tooltest::RunOptions options;
        options.stdin_path = dir.file(name);
        const tooltest::ToolResult piped = tooltest::RunTool({"--format", "srt", "-"}, options);
        EXPECT_EQ(piped.exit_code, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, named.out);
        // Without this, two runs that both printed nothing would count as equal.
        EXPECT_FALSE(piped.out.empty());
        // Looked at after each piped run, so a leftover is reported under the input that caused
        // it. Only names that start with "quobix-dump" count.
        for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
            EXPECT_NE(entry.path().filename().string().rfind("quobix-dump", 0), 0u) << entry.path() << " was left";
        }
    }
    if (old_tmp) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

}  // namespace
