// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML through the table beyond plain timed paragraphs: set animations, TTML2 initial values,
// the root's xml:space, ruby, long documents; the reasons of refused documents and libxml2's
// own messages in the log; and the display states against an independent TTML processor
// (Debian's python3-ttconv).
#include "support/plugin.h"
#include "support/samples.h"
#include "support/ttconv.h"
#include "timed_text_support.h"

#include "Host/Velk_Log/VelkLogHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace timed_text;
using qtest::WriteFile;

namespace {

const DocumentRow kFeatureDocuments[] = {
    {"display set for its interval",
     Tt("<p begin='0s' end='10s' tts:display='none'><set begin='5s' end='10s' tts:display='auto'/>shown</p>"),
     {{5000, 5000, "shown\\n"}}},
    // The set counts from its span's begin, which is its p's.
    {"italic set on a span",
     Tt("<p begin='1s' end='7s'>a <span>b<set begin='2s' end='4s' tts:fontStyle='italic'/></span></p>"),
     {{1000, 2000, "a b\\n"}, {3000, 2000, "a {\\i1}b{\\i0}\\n"}, {5000, 2000, "a b\\n"}}},
    {"visibility set on a region",
     Tt("<p region='r' begin='1s' end='7s'>a</p>",
        "<layout><region xml:id='r'><set begin='3s' end='5s' tts:visibility='hidden'/></region></layout>"),
     {{1000, 2000, "a\\n"}, {5000, 2000, "a\\n"}}},
    {"display set by reference",
     Tt("<p begin='1s' end='8s' animate='off'>x</p>",
        "<animation><set xml:id='off' begin='2s' dur='2s' tts:display='none'/></animation>"),
     {{1000, 2000, "x\\n"}, {5000, 3000, "x\\n"}}},
    {"initial italics", Tt("<p begin='1s' end='3s'>x <span tts:fontStyle='normal'>y</span></p>",
                           "<styling><initial tts:fontStyle='italic'/></styling>"),
     {{1000, 2000, "{\\i1}x{\\i0} y\\n"}}},
    {"xml:space preserve on the root", Tt("<p begin='1s' end='3s'>a  b\nc</p>", "", "xml:space='preserve'"),
     {{1000, 2000, "a  b\\Nc\\n"}}},
    {"no space after a ruby base",
     Tt("<p begin='1s' end='3s'><span tts:ruby='container'>\n <span tts:ruby='base'>東南</span>\n"
        " <span tts:ruby='text'>とうなん</span>\n</span>の方角</p>"),
     {{1000, 2000, "東南の方角\\n"}}},
};

class TtmlFeatures : public ::testing::TestWithParam<DocumentRow> {};

TEST_P(TtmlFeatures, FileAndStppSampleGiveTheCues) { ExpectFileAndStppCues(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, TtmlFeatures, ::testing::ValuesIn(kFeatureDocuments), RowName);

// 100,000 cues of a p and a span each: read whole, first cue to last.
TEST(TtmlLongDocuments, AHundredThousandCues) {
    constexpr int kCues = 100000;
    std::string body;
    for (int i = 0; i < kCues; ++i) {
        body += "<p begin='" + std::to_string(2 * i) + "s' end='" + std::to_string(2 * i) + ".5s'><span "
                "tts:fontStyle='italic'>cue " + std::to_string(i) + "</span></p>";
    }
    qtest::ScratchDir dir;
    WriteFile(dir.file("long.ttml"), Tt(body));
    qtest::Instance inst(dir.file("long.ttml"));
    ASSERT_EQ(inst.select_and_start(0), 1);
    EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, "{\\i1}cue 0{\\i0}\\n");
    // A seek lands on the cue at or before its target; the rest reads to the last cue.
    const int64_t near_end = 2LL * (kCues - 10) * 1000 * kTicksPerMs;
    EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), near_end + 100 * kTicksPerMs, 0, 0), near_end);
    const std::vector<qtest::Sample> rest = qtest::ReadAll(inst);
    ASSERT_EQ(rest.size(), 10u);
    const qtest::Sample& sample = rest.back();
    EXPECT_EQ(sample.text, "{\\i1}cue " + std::to_string(kCues - 1) + "{\\i0}\\n");
    EXPECT_EQ(sample.duration, 2000 * kTicksPerMs);  // 500 ms, lengthened to two seconds
}

// Every refused document says why in the log line of the refusal.
TEST(TtmlRefusals, TheLogLineNamesTheReason) {
    std::string spans = "<p begin='0s' end='1s'>";
    for (int i = 0; i < 1000000; ++i) spans += "<span/>";
    spans += "x</p>";
    const struct {
        const char* name;
        std::string document;
        const char* reason;
    } rows[] = {
        {"nothing in it", "<tt " + kNs + "/>", "the document shows no text"},
        {"only hidden text", Tt("<p begin='1s' end='2s' tts:display='none'>x</p>"), "the document shows no text"},
        {"only an image it cannot read", Tt("<div begin='1s' end='2s'><image src='a.png'/></div>"),
         "none of its images can be read"},
        {"a million and five elements", Tt(spans), "the document has more than 1000000 elements"},
    };
    qtest::ScratchDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.file("refused.ttml"), row.document);
        const std::string line = RefusedStartLine(dir.file("refused.ttml"), L"[Quobix]TTML document refused: %s \n");
        EXPECT_NE(line.find(row.reason), std::string::npos) << line;
    }
}

// libxml2's messages (here those of its character-set converter, which knows no parser) reach
// the host's log, never stderr, for a file and for an stpp track's sample alike; silenced, the
// log shows nothing and stderr stays empty.
TEST(TtmlLog, LibxmlMessagesGoThroughTheLog) {
    const std::string bad = "<?xml version='1.0' encoding='Shift_JIS'?><tt " + kNs +
                            "><body><p begin='1s' end='2s'>\x81\xFF abc</p></body></tt>";
    qtest::ScratchDir dir;
    WriteFile(dir.file("bad.ttml"), bad);
    const std::string sources[] = {dir.file("bad.ttml"), StppOf(dir, bad, "bad.mp4")};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        {
            testing::internal::CaptureStderr();
            const std::string line = RefusedStartLine(source, L"[Quobix]libxml2: %ls \n");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_NE(line.find("input conversion failed"), std::string::npos) << line;
        }
        VelkLogSetQuiet(1);
        testing::internal::CaptureStderr();
        {
            qtest::LogCapture log;
            qtest::Instance inst(source);
            EXPECT_EQ(inst.select_and_start(0), -1);
            EXPECT_TRUE(log.entries().empty()) << log.dump();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        VelkLogSetQuiet(0);
    }
}

// Samples as plain (start, end, text), a style closed and opened again at once left out (ttconv
// writes <i>A</i><i>x</i> for one italic stretch), a blank before a style's end moved after it
// (ttconv closes a style after the blanks that lead to the change, we before them) and
// neighbours with the same text joined (ttconv starts a cue wherever any style changes, kept
// by us or not).
std::vector<Cue> Merged(const std::vector<qtest::Sample>& samples) {
    std::vector<Cue> out;
    for (const qtest::Sample& s : samples) {
        std::string text = s.text;
        for (const char* seam : {"{\\i0}{\\i1}", "{\\b0}{\\b1}"}) {
            for (size_t at; (at = text.find(seam)) != std::string::npos;) text.erase(at, 10);
        }
        for (const char* end : {" {\\i0}", " {\\b0}"}) {
            for (size_t at; (at = text.find(end)) != std::string::npos;) text.replace(at, 6, std::string(end + 1) + " ");
        }
        const int64_t start = s.start / kTicksPerMs, end = (s.start + s.duration) / kTicksPerMs;
        if (!out.empty() && out.back().text == text && out.back().start_ms + out.back().duration_ms == start)
            out.back().duration_ms = end - out.back().start_ms;
        else
            out.push_back({start, end - start, text});
    }
    return out;
}

// The same documents through ttconv, its SubRip output read back through the plug-in: the same
// samples. Every state lasts two seconds or more, so the lengthening of short samples does not
// come in. ttconv 1.0.5 is wrong on three things these documents therefore leave out: its
// SubRip output shows text that tts:visibility hides; a set in an element that begins after 0
// changes the states at the set's times counted from 0, but the styles counted from the
// element's begin; and it drops the bases of ruby with the annotations.
TEST(TtmlCrossCheck, SameStatesAsTtconv) {
    const std::string documents[] = {
        Tt("<div><p begin='0s' end='10s' tts:display='none'><set begin='4s' end='8s' tts:display='auto'/>shown</p>"
           "<p begin='0s' end='6s'>always</p></div>"),
        Tt("<div><p begin='0s' end='6s'>x<set begin='2s' end='4s' tts:fontStyle='italic'/></p></div>"),
        Tt("<div><p begin='0s' end='8s'><set begin='0s' end='8s' tts:fontWeight='bold'/>"
           "<set begin='2s' end='4s' tts:fontWeight='normal'/>x <span>y<set begin='4s' tts:fontStyle='italic'/>"
           "</span></p></div>"),
        Tt("<div timeContainer='seq'><set dur='2s' tts:fontStyle='italic'/><p dur='3s'>after</p><p dur='2s'>then</p>"
           "</div>"),
        Tt("<div><p begin='0s' end='3s'>x <span tts:fontStyle='normal'>y</span></p></div>",
           "<styling><initial tts:fontStyle='italic'/><initial tts:fontWeight='bold'/></styling>"),
        Tt("<div><p begin='0s' end='3s'>a  b\nc</p><p begin='3s' end='6s' xml:space='default'>d  e\nf</p></div>", "",
           "xml:space='preserve'"),
        Tt("<div><p begin='0s' end='4s'>one<br/>two</p><p begin='2s' end='6s'>three</p></div>"),
    };
    qtest::ScratchDir dir;
    int n = 0;
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const std::string ttml = dir.file("doc" + std::to_string(n) + ".ttml");
        const std::string srt = dir.file("doc" + std::to_string(n++) + "-ttconv.srt");
        WriteFile(ttml, document);
        ASSERT_TRUE(qtest::RunTtconv({"convert", "-i", ttml, "-o", srt})) << "ttconv (Debian's python3-ttconv) did not convert " << ttml;
        const std::vector<Cue> ours = Merged(qtest::StartedSamples(ttml, 0)), theirs = Merged(qtest::StartedSamples(srt, 0));
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE("cue " + std::to_string(i));
            EXPECT_EQ(ours[i].start_ms, theirs[i].start_ms);
            EXPECT_EQ(ours[i].duration_ms, theirs[i].duration_ms);
            EXPECT_EQ(ours[i].text, theirs[i].text);
        }
    }
}

} // namespace
