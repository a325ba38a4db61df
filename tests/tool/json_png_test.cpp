// SPDX-License-Identifier: LGPL-2.1-or-later
// --format json lines and --png pictures: every line one object with the sample's times in
// ticks, kind and size; every picture a PNG of the sample's size with the source's colours.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using tooltest::JsonObject;
using tooltest::RunTool;

std::vector<JsonObject> ParseAll(const std::string& out) {
    std::vector<JsonObject> objects;
    for (const std::string& line : tooltest::SplitLines(out)) {
        const auto obj = tooltest::ParseJsonObject(line);
        EXPECT_TRUE(obj.has_value()) << "not a JSON object: " << line;
        if (obj) objects.push_back(*obj);
    }
    return objects;
}

std::set<std::string> Keys(const JsonObject& obj) {
    std::set<std::string> keys;
    for (const auto& kv : obj) keys.insert(kv.first);
    return keys;
}

constexpr int64_t kTicksPerMs = 10000;

TEST(ToolJson, OneObjectPerTextSample) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.events = {
        {500, 1500, "One", {}},
        {2500, 800, "Two\nlines", {}},
        {4000, 2000, "say \"hi\" \\o/ 中文", {}},
    };
    const std::string mkv = dir.file("text.mkv");
    fixtures::Write(media, mkv);

    const tooltest::ToolResult run = RunTool({"--format", "json", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<JsonObject> objs = ParseAll(run.out);
    ASSERT_EQ(objs.size(), 3u);
    // A SubRip cue's second line arrives as ASS's \N, which JSON keeps as delivered.
    const std::vector<std::string> texts = {"One", "Two\\Nlines", "say \"hi\" \\o/ 中文"};
    const int64_t durations_ms[] = {1500, 1500, 2000};  // 800 ms is lengthened up to the next cue
    for (size_t i = 0; i < objs.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const JsonObject& o = objs[i];
        EXPECT_EQ(Keys(o), (std::set<std::string>{"sample", "kind", "start", "duration", "end", "size", "text"}));
        EXPECT_EQ(o.at("sample").num, static_cast<int64_t>(i + 1));
        EXPECT_EQ(o.at("kind").str, "text");
        EXPECT_EQ(o.at("start").num, media.events[i].start_ms * kTicksPerMs);
        EXPECT_EQ(o.at("duration").num, durations_ms[i] * kTicksPerMs);
        EXPECT_EQ(o.at("end").num, o.at("start").num + o.at("duration").num);
        EXPECT_EQ(o.at("text").str, texts[i]);
        // The delivered bytes: the one line and its two-byte separator.
        EXPECT_EQ(o.at("size").num, static_cast<int64_t>(texts[i].size()) + 2);
    }
}

// Two DVD subtitle events: two rectangles with a transparent gap, and one of odd size.
fixtures::MediaSpec PictureTrack() {
    fixtures::MediaSpec media;
    media.codec = fixtures::Codec::DvdSub;
    media.events = {
        {1000, 2000, "", {{100, 50, 60, 30, fixtures::kSafeColours[1]}, {200, 60, 40, 20, fixtures::kSafeColours[3]}}},
        {4000, 1500, "", {{300, 400, 81, 21, fixtures::kSafeColours[2]}}},
    };
    return media;
}

// RGB comes back through the plug-in's YUV 4:2:0 and our conversion to RGBA.
constexpr int kRgbTolerance = 6;

void ExpectColour(const tooltest::Picture& p, int x, int y, const fixtures::Colour& c) {
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    const uint8_t* px = p.at(x, y);
    EXPECT_NEAR(px[0], c.r, kRgbTolerance);
    EXPECT_NEAR(px[1], c.g, kRgbTolerance);
    EXPECT_NEAR(px[2], c.b, kRgbTolerance);
    EXPECT_EQ(px[3], c.a);
}

TEST(ToolPng, WritesEveryPictureAtItsSizeWithItsColours) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("vob.mkv");
    const fixtures::MediaSpec media = PictureTrack();
    const fixtures::Written written = fixtures::Write(media, mkv);
    const std::string png_dir = dir.file("pictures");  // made by the tool

    const tooltest::ToolResult run = RunTool({"--format", "json", "--png", png_dir, mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("wrote 2 picture(s)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(png_dir), std::string::npos) << run.err;
    const std::vector<JsonObject> objs = ParseAll(run.out);
    ASSERT_EQ(objs.size(), 2u);

    struct Expected {
        int w, h;
    };
    const Expected boxes[] = {{140, 30}, {81, 21}};
    std::vector<tooltest::Picture> pictures;
    for (size_t i = 0; i < objs.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        const JsonObject& o = objs[i];
        EXPECT_EQ(Keys(o), (std::set<std::string>{"sample", "kind", "start", "duration", "end", "size", "width",
                                                  "height", "png"}));
        EXPECT_EQ(o.at("kind").str, "picture");
        EXPECT_EQ(o.at("start").num, media.events[i].start_ms * kTicksPerMs);
        EXPECT_EQ(o.at("duration").num, media.events[i].duration_ms * kTicksPerMs);
        const int w = boxes[i].w, h = boxes[i].h;
        EXPECT_EQ(o.at("width").num, w);
        EXPECT_EQ(o.at("height").num, h);
        EXPECT_EQ(o.at("size").num, int64_t{w} * h * 2 + 2 * int64_t{(w + 1) / 2} * ((h + 1) / 2));
        EXPECT_EQ(o.at("png").str,
                  png_dir + "/stream" + std::to_string(written.subtitle_index) + "-000" + std::to_string(i + 1) + ".png");
        const auto picture = tooltest::DecodePng(o.at("png").str);
        ASSERT_TRUE(picture.has_value()) << o.at("png").str;
        EXPECT_EQ(picture->width, w);
        EXPECT_EQ(picture->height, h);
        pictures.push_back(*picture);
    }
    // Picture 1 spans (100,50)-(240,80): red at its left, blue lower right, nothing between.
    ExpectColour(pictures[0], 30, 15, fixtures::kSafeColours[1]);
    ExpectColour(pictures[0], 120, 20, fixtures::kSafeColours[3]);
    EXPECT_EQ(pictures[0].at(80, 15)[3], 0);   // the gap between the rectangles
    EXPECT_EQ(pictures[0].at(120, 4)[3], 0);   // above the blue one
    ExpectColour(pictures[1], 40, 10, fixtures::kSafeColours[2]);
    ExpectColour(pictures[1], 80, 20, fixtures::kSafeColours[2]);  // the odd last column and row
}

TEST(ToolPng, TextFormatNamesThePictureFiles) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("vob.mkv");
    fixtures::Write(PictureTrack(), mkv);
    const tooltest::ToolResult run = RunTool({"--png", dir.path(), mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = tooltest::SplitLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "00:00:01.000  00:00:03.000    2.000s  [picture 140x30] " + dir.path() + "/stream0-0001.png");
    EXPECT_EQ(lines[1], "00:00:04.000  00:00:05.500    1.500s  [picture 81x21] " + dir.path() + "/stream0-0002.png");
}

}  // namespace
