// SPDX-License-Identifier: LGPL-2.1-or-later
// Our EBU-STL reader against an independent one: Debian's python3-ttconv reads the same files
// (times from TCP, as we take them) into SubRip, whose cues must be ours.
#include "ebustl.h"
#include "fixtures/broadcast.h"
#include "support/plugin.h"
#include "support/ttconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using fixtures::StlFile;
using fixtures::StlSubtitle;

using SrtCue = qtest::SubRipCue;

// What python3-ttconv makes of the file, as SubRip cues.
std::vector<SrtCue> ttconv_cues(const std::string& stl, const std::string& srt) {
    const std::vector<std::string> args = {
        "convert", "--itype", "STL", "--otype", "SRT", "-i", stl, "-o", srt, "--config",
        "{\"general\":{\"log_level\":\"ERROR\"},\"stl_reader\":{\"program_start_tc\":\"TCP\"}}"};
    EXPECT_TRUE(qtest::RunTtconv(args)) << qtest::TtconvCommand(args);
    return qtest::ParseSubRip(qtest::ReadFile(srt));
}

std::vector<SrtCue> our_cues(const std::string& bytes) {
    const EbuStlParse p = ParseEbuStl(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(p.ok);
    std::vector<SrtCue> cues;
    for (const TimedCue& c : p.cues) cues.push_back({(c.begin_ticks + 5000) / 10000, (c.end_ticks + 5000) / 10000, c.text});
    return cues;
}

// ttconv writes teletext colours as <font color>, which we leave out of the text.
std::string without_font_tags(std::string text) {
    for (size_t at; (at = text.find("<font")) != std::string::npos || (at = text.find("</font>")) != std::string::npos;)
        text.erase(at, text.find('>', at) - at + 1);
    return text;
}

StlFile at_ten_hours(const std::string& dfc = "STL25.01") {
    StlFile file;
    file.dfc = dfc;
    file.tcp = "10000000";
    return file;
}

TEST(EbuStlReference, PythonTtconvReadsTheSameCues) {
    std::vector<std::pair<std::string, StlFile>> files;
    files.emplace_back("teletext subtitles", fixtures::StlCues(30));

    StlFile text = at_ten_hours();
    text.add(StlSubtitle(1, {10, 0, 1, 0}, {10, 0, 2, 12}, "Caf\xC2" "e \xC8uber\x8A\x80" "en italique\x81"));
    text.add(StlSubtitle(2, {10, 0, 3, 0}, {10, 0, 4, 0}, "red\x01green\x07white"));
    text.add(StlSubtitle(3, {10, 0, 5, 0}, {10, 0, 9, 0}, std::string(100, 'a') + "\x8A" + std::string(40, 'b')));
    std::vector<fixtures::StlBlock> comment = StlSubtitle(4, {10, 0, 10, 0}, {10, 0, 11, 0}, "a comment");
    comment[0].cf = 1;
    text.add(comment);
    files.emplace_back("code table 00, control codes, extension blocks", text);

    for (const char* cct : {"01", "03"}) {
        StlFile file = at_ten_hours();
        file.cct = cct;
        file.add(StlSubtitle(1, {10, 0, 1, 0}, {10, 0, 2, 0}, "\xC3\xE5\xE9\xD2\xD5"));
        files.emplace_back(std::string("code table ") + cct, file);
    }

    qtest::ScratchDir dir;
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("file.stl");
        fixtures::WriteEbuStlFile(path, file);
        std::vector<SrtCue> theirs = ttconv_cues(path, dir.file("file.srt"));
        for (SrtCue& cue : theirs) cue.text = without_font_tags(cue.text);
        // ttconv shows comments (it does not read the comment flag, CF); Tech 3264 keeps them
        // off the screen.
        theirs.erase(std::remove_if(theirs.begin(), theirs.end(), [](const SrtCue& c) { return c.text == "a comment"; }),
                     theirs.end());
        EXPECT_EQ(theirs, our_cues(fixtures::EbuStlBytes(file)));
    }
}

// ttconv reads STL30.01 as 29.97 frames per second; Tech 3264 says 30, which we follow. Its
// times are then ours stretched by 1001/1000.
TEST(EbuStlReference, ThirtyFramesAsTtconvStretchesThem) {
    StlFile file = at_ten_hours("STL30.01");
    file.add(StlSubtitle(1, {10, 0, 10, 15}, {10, 0, 20, 0}, "thirty"));
    qtest::ScratchDir dir;
    fixtures::WriteEbuStlFile(dir.file("file.stl"), file);
    const std::vector<SrtCue> theirs = ttconv_cues(dir.file("file.stl"), dir.file("file.srt"));
    const std::vector<SrtCue> ours = our_cues(fixtures::EbuStlBytes(file));
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].start_ms, 10500);
    EXPECT_EQ(ours[0].end_ms, 20000);
    EXPECT_NEAR(theirs[0].start_ms, 10500 * 1001 / 1000, 1);
    EXPECT_NEAR(theirs[0].end_ms, 20000 * 1001 / 1000, 1);
    EXPECT_EQ(theirs[0].text, ours[0].text);
}

} // namespace
