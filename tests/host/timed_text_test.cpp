// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML documents and MP4 timed-text tracks through the table: each document as a stand-alone
// file and as the one sample of an 'stpp' track gives the same samples; hostile documents are
// refused with a log line; 'wvtt' cue text comes out as the same cues of a .vtt file do.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "timed_text_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace timed_text;
using qtest::WriteFile;

namespace {

// Durations follow the rule of every text sample: a second or less becomes two, never past the
// next cue.
const DocumentRow kDocuments[] = {
    {"clock times, offsets and dur",
     Tt("<p begin='00:00:01.000' end='00:00:03.500'>a</p><p begin='4s' dur='2500ms'>b</p>"),
     {{1000, 2500, "a\\n"}, {4000, 2500, "b\\n"}}},
    {"frames and ticks",
     Tt("<p begin='00:00:01:05' end='00:00:03:00'>f</p><p begin='4000t' end='6500t'>t</p>", "",
        "ttp:frameRate='25' ttp:tickRate='1000'"),
     {{1200, 1800, "f\\n"}, {4000, 2500, "t\\n"}}},
    {"seq container", Tt("<div timeContainer='seq'><p dur='1500ms'>a</p><p dur='2s'>b</p></div>"),
     {{0, 1500, "a\\n"}, {1500, 2000, "b\\n"}}},
    {"a parent clips its child and offsets it",
     Tt("<div begin='10s' end='12s'><p begin='1s' end='5s'>a</p></div>"), {{11000, 2000, "a\\n"}}},
    // 1-2 s is a second and ends at the next state; the last second gets two.
    {"nested span with its own times", Tt("<p begin='1s' end='5s'>A<span begin='1s' end='3s'> B</span></p>"),
     {{1000, 1000, "A\\n"}, {2000, 2000, "A B\\n"}, {4000, 2000, "A\\n"}}},
    {"br and xml:space",
     Tt("<p begin='1s' end='3s'>one<br/>two</p><p begin='4s' end='6s' xml:space='preserve'>a  b</p>"
        "<p begin='7s' end='9s'>\n   c \n  d  </p>"),
     {{1000, 2000, "one\\Ntwo\\n"}, {4000, 2000, "a  b\\n"}, {7000, 2000, "c d\\n"}}},
    {"hidden by visibility and display, inline and by style",
     Tt("<p begin='1s' end='3s'>a<span tts:visibility='hidden'>b</span><span style='gone'>c</span>d</p>"
        "<p begin='1s' end='3s' tts:display='none'>never</p>",
        "<styling><style xml:id='gone' tts:display='none'/></styling>"),
     {{1000, 2000, "ad\\n"}}},
    {"italic and bold as a SubRip cue's",
     Tt("<p begin='1s' end='3s'><span tts:fontStyle='italic'>i</span> <span style='b'>b</span></p>",
        "<styling><style xml:id='b' tts:fontWeight='bold'/></styling>"),
     {{1000, 2000, "{\\i1}i{\\i0} {\\b1}b{\\b0}\\n"}}},
    {"two regions at once",
     Tt("<p region='top' begin='1s' end='4s'>top</p><p region='bottom' begin='2s' end='5s'>bottom</p>",
        "<layout><region xml:id='top'/><region xml:id='bottom'/></layout>"),
     {{1000, 1000, "top\\n"}, {2000, 2000, "top\\Nbottom\\n"}, {4000, 2000, "bottom\\n"}}},
    {"prefixed namespace",
     "<t:tt xmlns:t='http://www.w3.org/ns/ttml'><t:body><t:div><t:p begin='1s' end='3s'>p</t:p></t:div></t:body>"
     "</t:tt>",
     {{1000, 2000, "p\\n"}}},
    {"old DFXP namespace",
     "<tt xmlns='http://www.w3.org/2006/10/ttaf1'><body><div><p begin='1s' end='3s'>old</p></div></body></tt>",
     {{1000, 2000, "old\\n"}}},
    {"no namespace", "<tt><body><div><p begin='1s' end='3s'>bare</p></div></body></tt>", {{1000, 2000, "bare\\n"}}},
    {"UTF-16 with a byte-order mark", Utf16Le(Tt("<p begin='1s' end='3s'>wide</p>")), {{1000, 2000, "wide\\n"}}},
    {"escaped markup stays text", Tt("<p begin='1s' end='3s'>a &lt;b&gt; &amp; c</p>"), {{1000, 2000, "a <b> & c\\n"}}},
};

class TtmlDocuments : public ::testing::TestWithParam<DocumentRow> {};

TEST_P(TtmlDocuments, FileAndStppSampleGiveTheCues) { ExpectFileAndStppCues(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, TtmlDocuments, ::testing::ValuesIn(kDocuments), RowName);

// A document that is not well-formed, not TTML, declares entities or passes a bound: start
// fails with the reason in the log, whether the document is a file or an stpp track's sample.
TEST(TtmlRefusals, HostileDocumentsFailStartWithALogLine) {
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE tt [<!ENTITY l0 'ha'>";
    for (int i = 1; i < 10; ++i) {
        std::string ten;
        for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY l" + std::to_string(i) + " '" + ten + "'>";
    }
    laughs += "]><tt " + kNs + "><body><p begin='1s' end='2s'>&l9;</p></body></tt>";
    std::string deep = "<tt " + kNs + "><body><p begin='1s' end='2s'>";
    for (int i = 0; i < 10000; ++i) deep += "<span>";
    deep += "x";
    for (int i = 0; i < 10000; ++i) deep += "</span>";
    deep += "</p></body></tt>";
    const struct {
        const char* name;
        std::string document;
    } rows[] = {
        {"not well-formed", "<tt " + kNs + "><body><p begin='1s' end='2s'>a</body></tt>"},
        {"root is not tt", "<html " + kNs + "><body><p begin='1s' end='2s'>a</p></body></html>"},
        {"billion laughs", laughs},
        {"external entity",
         "<?xml version='1.0'?><!DOCTYPE tt [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><tt " + kNs +
             "><body><p begin='1s' end='2s'>&x;</p></body></tt>"},
        {"10,000-deep nesting", deep},
    };
    qtest::ScratchDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.file("bad.ttml"), row.document);
        RefusedStartLine(dir.file("bad.ttml"), L"[Quobix]TTML document refused: %s \n");
        RefusedStartLine(StppOf(dir, row.document, "bad.mp4"), L"[Quobix]Timed text sample at %lld refused: %s \n");
    }
}

// 100 MB of one text node is refused after a bounded part of it has been read.
TEST(TtmlRefusals, OneHugeTextNode) {
    qtest::ScratchDir dir;
    std::string doc = "<tt " + kNs + "><body><p begin='1s' end='2s'>";
    doc.append(size_t{100} << 20, 'x');
    doc += "</p></body></tt>";
    WriteFile(dir.file("huge.ttml"), doc);
    qtest::LogCapture log;
    qtest::Instance inst(dir.file("huge.ttml"));
    EXPECT_EQ(inst.select_and_start(0), -1);
    EXPECT_TRUE(log.has(L"[Quobix]TTML document refused: %s \n")) << log.dump();
}

// .xml names many things: only a TTML document is read as one, and a sample of the image
// profile is refused for what it is.
TEST(TtmlFiles, XmlByContentAndImageProfile) {
    qtest::ScratchDir dir;
    const std::string doc = Tt("<p begin='1s' end='3s'>xml</p>");
    WriteFile(dir.file("cues.xml"), doc);
    ExpectCues(dir.file("cues.xml"), {{1000, 2000, "xml\\n"}});
    WriteFile(dir.file("cues.dfxp"), doc);
    ExpectCues(dir.file("cues.dfxp"), {{1000, 2000, "xml\\n"}});

    // Not TTML: no copy is made; FFmpeg gets the file itself and knows no such format.
    WriteFile(dir.file("other.xml"), "<?xml version='1.0'?><playlist><p begin='1s'>x</p></playlist>");
    {
        qtest::LogCapture log;
        qtest::Instance inst(dir.file("other.xml"));
        EXPECT_EQ(inst.select_and_start(0), -1);
        EXPECT_FALSE(log.has(L"[Quobix]TTML document refused: %s \n"));
        EXPECT_FALSE(log.has(L"demuxer_start_api Create temp file = %ls \n"));
    }

    qtest::LogCapture log;
    qtest::Instance inst(StppOf(dir, doc + std::string("\x89PNG\r\n\x1a\n", 8) + "pixels", "image.mp4"));
    EXPECT_EQ(inst.select_and_start(0), -1);
    // A PNG signature after the document begins the image profile's images: these bytes are none.
    EXPECT_NE(log.dump().find("a PNG of the sample is cut short"), std::string::npos) << log.dump();
}

// A TTML file is served from its cue list: a seek comes back to the cue still showing at the
// target (its end as delivered, a short cue lengthened to two seconds), else the next one, and
// the cues after it follow.
TEST(TtmlFiles, SeekComesBackToTheCueShowing) {
    qtest::ScratchDir dir;
    WriteFile(dir.file("seek.ttml"), Tt("<p begin='1s' end='10s'>long</p><p begin='12s' end='12.5s'>short</p>"
                                        "<p begin='20s' end='22s'>last</p>"));
    const struct {
        int64_t target_ms;
        int64_t start_ms; // -1: the seek fails
        const char* text;
        const char* then;
    } rows[] = {
        {500, 1000, "long\\n", "short\\n"},   // before the first cue
        {5000, 1000, "long\\n", "short\\n"},  // inside a long cue
        {10000, 12000, "short\\n", "last\\n"}, // where it ends: ended
        {13500, 12000, "short\\n", "last\\n"}, // inside the lengthened tail
        {15000, 20000, "last\\n", nullptr},
        {23000, -1, nullptr, nullptr},         // past the last cue's end
    };
    qtest::Instance inst(dir.file("seek.ttml"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target_ms);
        const int64_t landed = qtest::Api().demuxer_seek_api(inst.handle(), row.target_ms * kTicksPerMs, 0, 0);
        if (row.start_ms < 0) {
            EXPECT_EQ(landed, -1);
            continue;
        }
        EXPECT_EQ(landed, row.start_ms * kTicksPerMs);
        EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, row.text);
        uint32_t size = 0;
        EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), row.then ? 1 : -1);
        if (row.then) {
            EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, row.then);
        }
    }
    // A stream of one: no other stream to change to.
    EXPECT_EQ(qtest::Api().demuxer_changeselect_stream_api(inst.handle(), 0, 1), -1);
}

void WriteVttFile(const std::string& path, const std::vector<fixtures::Event>& cues) {
    std::vector<fixtures::WebVttCue> vtt;
    for (const fixtures::Event& e : cues) vtt.push_back({e.start_ms, e.duration_ms, e.text, "", ""});
    fixtures::WriteWebVttFile(path, "WEBVTT", vtt);
}

// The same cue texts as a .vtt file and as wvtt samples: the host sees the same samples, as
// FFmpeg's WebVTT decoder gives them for the file's cues.
TEST(WvttTracks, CueTextAsAVttFilesCues) {
    const std::vector<fixtures::Event> cues = {
        {1000, 2000, "<i>italic</i> and <b>bold</b>", {}},
        {4000, 2000, "<v Roger>Voice</v> <c.yellow>class</c> <u>under</u>", {}},
        {7000, 2000, "<ruby>漢<rt>kan</rt></ruby> &amp; &lt;tag&gt; &nbsp;x", {}},
        {10000, 2000, "two\nlines <00:00:10.500>timed", {}},
    };
    qtest::ScratchDir dir;
    fixtures::Mp4TextTrack track = fixtures::WvttTrack(cues, 1, false);
    fixtures::WriteMp4TextTrack(dir.file("cues.mp4"), track);
    WriteVttFile(dir.file("cues.vtt"), cues);

    qtest::Instance file(dir.file("cues.vtt"));
    ASSERT_EQ(file.select_and_start(0), 1);
    qtest::Instance mp4(dir.file("cues.mp4"));
    ASSERT_EQ(mp4.select_and_start(0), 1);
    const std::vector<qtest::Sample> want = qtest::ReadAll(file);
    const std::vector<qtest::Sample> got = qtest::ReadAll(mp4);
    ASSERT_EQ(want.size(), cues.size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(cues[i].text);
        EXPECT_EQ(got[i].start, want[i].start);
        EXPECT_EQ(got[i].duration, want[i].duration);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

// Several cues in one sample show together; damaged UTF-8 costs a character, not the cue; a box
// that runs past the sample refuses that sample alone.
TEST(WvttTracks, SamplesOfSeveralCuesAndDamage) {
    qtest::ScratchDir dir;
    fixtures::Mp4TextTrack track;
    track.codec = fixtures::Mp4TextCodec::Wvtt;
    const std::string truncated = fixtures::WvttCue("lost").substr(0, 12);
    track.samples = {{1000, fixtures::WvttSample({})},
                     {2000, fixtures::WvttSample({"top", "bottom"})},
                     {2000, fixtures::WvttSample({"caf\xE9"})},
                     {2000, truncated},
                     {2000, fixtures::WvttSample({"after"})}};
    fixtures::WriteMp4TextTrack(dir.file("w.mp4"), track);
    qtest::Instance inst(dir.file("w.mp4"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    const qtest::Sample first = qtest::Fetch(inst.handle(), inst.stream_id());
    EXPECT_EQ(first.start, 1000 * kTicksPerMs);
    EXPECT_EQ(first.text, "top\\Nbottom\\n");
    uint32_t size = 0;
    ASSERT_EQ(qtest::Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, "caf\xEF\xBF\xBD\\n");
    EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), -1);
    ASSERT_EQ(qtest::Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    const qtest::Sample after = qtest::Fetch(inst.handle(), inst.stream_id());
    EXPECT_EQ(after.start, 7000 * kTicksPerMs);
    EXPECT_EQ(after.text, "after\\n");
}

} // namespace
