// SPDX-License-Identifier: LGPL-2.1-or-later
// Times that only some sources reach: the last sample of a fragmented MP4 text track, XSUB
// pictures' own time codes, captions that begin without a mode command, cues longer than the
// host's 32-bit duration and times past 100 hours.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "timed_text_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qtest::kTicksPerMs;

namespace {

struct Timed {
    int64_t start_ms;
    int64_t duration_ms;
};

void ExpectTimes(const std::vector<qtest::Sample>& got, const std::vector<Timed>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].start, want[i].start_ms * kTicksPerMs);
        EXPECT_EQ(got[i].duration, want[i].duration_ms * kTicksPerMs);
    }
}

std::vector<qtest::Sample> ReadStream(const std::string& path, int stream = 0) {
    qtest::Instance inst(path);
    EXPECT_EQ(inst.select_and_start(stream), 1);
    return qtest::ReadAll(inst);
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
    ExpectTimes(ReadStream(dir.file("frag.mp4")), row.want);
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
    ExpectTimes(ReadStream(w.path, w.subtitle_index), want);
}

const XsubRow kXsubRows[] = {
    {"three_pictures", 0, {{1000, 1991}, {4000, 2491}, {7000, 1991}}},
    {"file_starting_late", 5000, {{1500, 2500}, {6000, 3000}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, XsubTimes, ::testing::ValuesIn(kXsubRows),
                         [](const ::testing::TestParamInfo<XsubRow>& p) { return std::string(p.param.name); });

} // namespace
