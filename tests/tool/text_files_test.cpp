// SPDX-License-Identifier: LGPL-2.1-or-later
// --list names text subtitle files and streams as the plug-in serves them, also where FFmpeg
// cannot open the file as it is (UTF-16 MicroDVD, Spruce STL) or knows the stream by no codec
// (Matroska WebVTT); a file that is no subtitle file says so in one line.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>


namespace {

using fixtures::TextFormat;
using tooltest::RunTool;

const std::vector<fixtures::Event> kCues = {{1000, 1200, "Привет", {}}, {3000, 1200, "Second, cue", {}}};

TEST(ToolTextFiles, ListedAsWhatThePluginServes) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        std::string path;
        const char* codec;
    };
    fixtures::WriteTextFormatFile(dir.file("utf16.sub"), TextFormat::MicroDvd, kCues, "UTF-16LE");
    fixtures::WriteTextFormatFile(dir.file("spruce.stl"), TextFormat::SpruceStl, kCues);
    fixtures::WriteTextFormatFile(dir.file("cyrillic.smi"), TextFormat::Sami, kCues, "CP1251");
    fixtures::WriteAssScript(dir.file("script"), "Start, End, Text", kCues, true);
    fixtures::WriteMatroskaWebVtt(dir.file("vtt.mkv"), "WEBVTT", {{1000, 1200, "Hello", "", ""}});
    const Row rows[] = {
        {"UTF-16LE MicroDVD", dir.file("utf16.sub"), "microdvd"},
        {"Spruce STL", dir.file("spruce.stl"), "stl"},
        {"SAMI in CP1251", dir.file("cyrillic.smi"), "sami"},
        {"SSA without an extension", dir.file("script"), "ass"},
        {"Matroska WebVTT", dir.file("vtt.mkv"), "wvtt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tooltest::ExpectListedAsOneTextStream(row.path, row.codec);
        const tooltest::ToolResult read = RunTool({row.path});
        EXPECT_EQ(read.exit_code, 0) << read.err;
    }
    const tooltest::ToolResult utf16 = RunTool({dir.file("utf16.sub")});
    EXPECT_NE(utf16.out.find("Привет"), std::string::npos) << utf16.out;
}

TEST(ToolTextFiles, AFileThatIsNoSubtitleFileSaysSoInOneLine) {
    qtest::ScratchDir dir;
    qtest::WriteFile(dir.file("notes"), "Shopping: milk, bread\nCall the plumber on Monday\n");
    for (const char* mode : {"--list", "--count"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {mode};
        if (std::string(mode) == "--count") args.push_back("1");
        args.push_back(dir.file("notes"));
        const tooltest::ToolResult r = RunTool(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_EQ(r.err_lines().size(), 1u) << r.err;
        EXPECT_NE(r.err.find("is not a subtitle file"), std::string::npos) << r.err;
    }
}

}  // namespace
