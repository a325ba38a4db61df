// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix-dump without a FILE: the default sample, made on first use beside the tool, its text
// decoded from GBK and its pictures written as PNG, with a word on where they are.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A build tree of its own (bin/quobix-dump, lib/libQuobix.so), so the sample it makes lands in
// the scratch directory and not in the tree the tests run from.
struct ToolTree {
    qtest::ScratchDir dir;
    std::string root = fs::canonical(dir.path()).string();
    std::string tool = root + "/bin/quobix-dump";

    ToolTree() {
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/lib");
        fs::copy_file(QUOBIX_DUMP_PATH, tool);
        fs::permissions(tool, fs::perms::owner_all);
        fs::create_symlink(QUOBIX_PLUGIN_PATH, root + "/lib/libQuobix.so");
    }
};

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(ToolDefaultRun, MakesTheSampleOnceAndShowsTextAndPictures) {
    ToolTree tree;
    tooltest::RunOptions options;
    options.tool = tree.tool;
    const std::string sample = tree.root + "/samples/default-sample.mkv";
    const std::string pictures = tree.root + "/samples/default-sample-pictures";

    const tooltest::ToolResult first = tooltest::RunTool({}, options);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(Contains(first.err, "quobix-dump: made the default sample " + sample + "\n")) << first.err;
    EXPECT_TRUE(Contains(first.err, "wrote 2 picture(s) of stream 2 as PNG to " + pictures + "\n")) << first.err;

    // The SubRip stream is GBK; the plug-in detects that and hands over UTF-8.
    const fixtures::MediaSpec media = fixtures::DefaultSample();
    for (const fixtures::Event& e : media.events) {
        std::string delivered = e.text;
        for (size_t at; (at = delivered.find('\n')) != std::string::npos;) delivered.replace(at, 1, "\\N");
        EXPECT_TRUE(Contains(first.out, "  " + delivered + "\n")) << delivered << "\n" << first.out;
    }
    // The PGS events: their rectangles' bounding boxes.
    const int sizes[][2] = {{560, 48}, {320, 64}};
    for (int i = 0; i < 2; ++i) {
        const std::string png = pictures + "/stream2-000" + std::to_string(i + 1) + ".png";
        EXPECT_TRUE(Contains(first.out, png)) << first.out;
        const auto picture = tooltest::DecodePng(png);
        ASSERT_TRUE(picture.has_value()) << png;
        EXPECT_EQ(picture->width, sizes[i][0]);
        EXPECT_EQ(picture->height, sizes[i][1]);
    }

    // The second run finds the sample where the first left it.
    const auto written = fs::last_write_time(sample);
    const tooltest::ToolResult second = tooltest::RunTool({}, options);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_FALSE(Contains(second.err, "made the default sample")) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(fs::last_write_time(sample), written);
    for (const auto& entry : fs::directory_iterator(tree.root + "/samples")) {
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST(ToolDefaultRun, OptionsApplyToTheDefaultSample) {
    ToolTree tree;
    tooltest::RunOptions options;
    options.tool = tree.tool;
    const tooltest::ToolResult list = tooltest::RunTool({"--list"}, options);
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(tooltest::SplitLines(list.out).size(), 4u) << list.out;  // heading, video, two subtitle streams

    const tooltest::ToolResult one = tooltest::RunTool({"--stream", "1", "--count", "1", "--format", "json"}, options);
    ASSERT_EQ(one.exit_code, 0) << one.err;
    const std::vector<std::string> lines = tooltest::SplitLines(one.out);
    ASSERT_EQ(lines.size(), 1u) << one.out;
    const auto obj = tooltest::ParseJsonObject(lines[0]);
    ASSERT_TRUE(obj.has_value()) << lines[0];
    EXPECT_EQ(obj->at("text").str, fixtures::DefaultSample().events[0].text);
    EXPECT_FALSE(fs::exists(tree.root + "/samples/default-sample-pictures"));
}

}  // namespace
