// SPDX-License-Identifier: LGPL-2.1-or-later
// Times that only some sources reach: the last sample of a fragmented MP4 text track, XSUB
// pictures' own time codes, captions that begin without a mode command, cues longer than the
// host's 32-bit duration and times past 100 hours.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "timed_text_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using qtest::kTicksPerMs;

namespace {

struct Timed {
    int64_t start_ms;
    int64_t duration_ms;
};

struct Piece {
    int64_t start, duration; // ticks
    std::string text;        // empty: not compared
};

void ExpectPieces(const std::vector<qtest::Sample>& got, const std::vector<Piece>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].start, want[i].start);
        EXPECT_EQ(got[i].duration, want[i].duration);
        if (!want[i].text.empty()) {
            EXPECT_EQ(got[i].text, want[i].text);
        }
    }
}

void ExpectTimes(const std::vector<qtest::Sample>& got, const std::vector<Timed>& want) {
    std::vector<Piece> pieces;
    for (const Timed& t : want) pieces.push_back({t.start_ms * kTicksPerMs, t.duration_ms * kTicksPerMs, ""});
    ExpectPieces(got, pieces);
}

// Fragmented tracks whose samples carry their durations in the trun only: FFmpeg hands them over
// without, so each ends at the next, and the last where the track ends (its last trun), however
// late the track begins.
struct FragmentRow {
    const char* name;
    fixtures::Mp4TextCodec codec;
    int64_t first_ms;
    std::vector<std::pair<int64_t, std::string>> samples; // duration, cue text
    std::vector<Timed> want;
};

std::string FragmentSample(fixtures::Mp4TextCodec codec, int64_t begin_ms, const std::string& text) {
    if (codec == fixtures::Mp4TextCodec::Wvtt) return fixtures::WvttSample({text});
    // A paragraph without an end shows to the end of its sample.
    return "<tt xmlns='http://www.w3.org/ns/ttml'><body><div><p begin='" + std::to_string(begin_ms) + "ms'>" + text +
           "</p></div></body></tt>";
}

class LastFragment : public ::testing::TestWithParam<FragmentRow> {};

TEST_P(LastFragment, EndsWhereTheTrackEnds) {
    const FragmentRow& row = GetParam();
    fixtures::Mp4TextTrack track;
    track.codec = row.codec;
    track.fragmented = true;
    track.first_time = row.first_ms;
    int64_t at = row.first_ms;
    for (const auto& s : row.samples) {
        track.samples.push_back({s.first, FragmentSample(row.codec, at, s.second)});
        at += s.first;
    }
    qtest::ScratchDir dir;
    fixtures::WriteMp4TextTrack(dir.file("frag.mp4"), track);
    ExpectTimes(qtest::StartedSamples(dir.file("frag.mp4"), 0), row.want);
}

const FragmentRow kFragmentRows[] = {
    {"wvtt_one_late_cue", fixtures::Mp4TextCodec::Wvtt, 118000, {{2000, "late"}}, {{118000, 2000}}},
    {"stpp_one_late_cue", fixtures::Mp4TextCodec::Stpp, 118000, {{2000, "late"}}, {{118000, 2000}}},
    {"wvtt_two_cues_from_10s", fixtures::Mp4TextCodec::Wvtt, 10000, {{9000, "a"}, {1500, "b"}},
     {{10000, 9000}, {19000, 1500}}},
    {"stpp_from_zero", fixtures::Mp4TextCodec::Stpp, 0, {{3000, "a"}, {2500, "b"}}, {{0, 3000}, {3000, 2500}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, LastFragment, ::testing::ValuesIn(kFragmentRows),
                         [](const ::testing::TestParamInfo<FragmentRow>& p) { return std::string(p.param.name); });

// XSUB in AVI: the packets' times are packet counts, and each picture's own time code is in its
// header. The pictures show at their time codes, whatever packet carries them.
struct XsubRow {
    const char* name;
    int64_t offset_ms;
    std::vector<Timed> events;
};

class XsubTimes : public ::testing::TestWithParam<XsubRow> {};

TEST_P(XsubTimes, PicturesShowAtTheirOwnTimeCodes) {
    const XsubRow& row = GetParam();
    fixtures::MediaSpec media;
    media.container = fixtures::Container::Avi;
    media.codec = fixtures::Codec::XSub;
    media.layout = "s";
    media.start_offset_ms = row.offset_ms;
    for (const Timed& t : row.events) media.events.push_back({t.start_ms, t.duration_ms, "", {{10, 10, 16, 8, {255, 255, 255, 255}}}});
    qtest::ScratchDir dir;
    const fixtures::Written w = fixtures::Write(media, dir.file("x.avi"));
    std::vector<Timed> want;
    for (const Timed& t : row.events) want.push_back({t.start_ms + row.offset_ms, t.duration_ms});
    ExpectTimes(qtest::StartedSamples(w.path, w.subtitle_index), want);
}

const XsubRow kXsubRows[] = {
    {"three_pictures", 0, {{1000, 1991}, {4000, 2491}, {7000, 1991}}},
    {"file_starting_late", 5000, {{1500, 2500}, {6000, 3000}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, XsubTimes, ::testing::ValuesIn(kXsubRows),
                         [](const ::testing::TestParamInfo<XsubRow>& p) { return std::string(p.param.name); });

// Cues longer than the host's 32-bit duration (214.748 s) come as consecutive samples of the
// same text, each at most INT32_MAX ticks, covering the cue exactly; a seek into any piece lands
// on it. Times past 99:59:59.999 come out as they are.
struct LongCue {
    int64_t start_ms, end_ms;
    std::string text;
};

const std::vector<LongCue> kLongCues = {
    {1000, 215000, "fits"},          // 214 s: one sample
    {300000, 515000, "just over"},   // 215 s: two pieces
    {1001000, 2002000, "long"},      // 1001 s: five pieces
    {360010000, 360020000, "late"},  // past 100 h
};

// prefix: what the source's samples carry before the text (an EIA-608 row's position).
std::vector<Piece> PiecesOf(const std::vector<LongCue>& cues, const std::string& prefix) {
    std::vector<Piece> out;
    for (const LongCue& c : cues) {
        const int64_t end = c.end_ms * kTicksPerMs;
        for (int64_t at = c.start_ms * kTicksPerMs; at < end; at += INT32_MAX) {
            out.push_back({at, std::min<int64_t>(end - at, INT32_MAX), prefix + c.text + "\\n"});
        }
    }
    return out;
}


struct LongSource {
    const char* name;
    std::string (*write)(const qtest::ScratchDir& dir);
    const char* prefix = "";
};

const LongSource kLongSources[] = {
    {"subrip",
     [](const qtest::ScratchDir& dir) {
         std::vector<fixtures::Event> cues;
         for (const LongCue& c : kLongCues) cues.push_back({c.start_ms, c.end_ms - c.start_ms, c.text, {}});
         fixtures::WriteSrtFile(dir.file("long.srt"), cues);
         return dir.file("long.srt");
     }},
    {"ttml",
     [](const qtest::ScratchDir& dir) {
         std::string body;
         for (const LongCue& c : kLongCues) {
             body += "<p begin='" + std::to_string(c.start_ms) + "ms' end='" + std::to_string(c.end_ms) + "ms'>" + c.text + "</p>";
         }
         qtest::WriteFile(dir.file("long.ttml"), timed_text::Tt("<div>" + body + "</div>"));
         return dir.file("long.ttml");
     }},
    // Clock times with three-digit hours, as TTML writes them.
    {"ttml_clock_hours",
     [](const qtest::ScratchDir& dir) {
         std::string body;
         for (const LongCue& c : kLongCues) {
             const std::string b = fixtures::ClockTime(c.start_ms, '.'), e = fixtures::ClockTime(c.end_ms, '.');
             body += "<p begin='" + b + "' end='" + e + "'>" + c.text + "</p>";
         }
         qtest::WriteFile(dir.file("long.ttml"), timed_text::Tt("<div>" + body + "</div>"));
         return dir.file("long.ttml");
     }},
    // Pop-on captions, each loaded the second before it shows, shown by an End Of Caption
    // (the first pair of its line) and erased (EDM) at its end.
    {"scc",
     [](const qtest::ScratchDir& dir) {
         std::vector<fixtures::SccLine> lines;
         for (const LongCue& c : kLongCues) {
             for (const fixtures::SccLine& line : fixtures::SccPopOn(c.start_ms / 1000 - 1, c.start_ms / 1000, c.end_ms / 1000, c.text))
                 lines.push_back(line);
         }
         return fixtures::WriteScc(dir.file("long.scc"), lines).path;
     },
     "{\\an7}{\\pos(38,243)}"},
};

void PrintTo(const LongSource& s, std::ostream* os) { *os << s.name; }

class LongCues : public ::testing::TestWithParam<LongSource> {};

TEST_P(LongCues, ComeInPiecesThatCoverTheCueAndSeekInto) {
    qtest::ScratchDir dir;
    const std::string path = GetParam().write(dir);
    const std::vector<Piece> pieces = PiecesOf(kLongCues, GetParam().prefix);
    qtest::Instance inst(path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    ExpectPieces(qtest::ReadAll(inst), pieces);
    // Into the middle of each piece, backwards, then the last tick of the first long piece.
    for (size_t n = pieces.size(); n-- > 0;) {
        const Piece& p = pieces[n];
        SCOPED_TRACE("seek into piece " + std::to_string(n));
        EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), p.start + p.duration / 2, 0, 0), p.start);
        ExpectPieces(qtest::ReadAll(inst), std::vector<Piece>(pieces.begin() + static_cast<long>(n), pieces.end()));
    }
    EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), pieces[1].start + INT32_MAX - 1, 0, 0), pieces[1].start);
}

INSTANTIATE_TEST_SUITE_P(Sources, LongCues, ::testing::ValuesIn(kLongSources),
                         [](const ::testing::TestParamInfo<LongSource>& p) { return std::string(p.param.name); });

} // namespace
