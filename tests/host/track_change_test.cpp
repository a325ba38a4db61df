// SPDX-License-Identifier: LGPL-2.1-or-later
// Stream changes as a player makes them, in the middle of a cue: to a stream another reader or
// another decoder serves (SubRip and PGS in Matroska, mov_text and TTML in MP4, captions in
// H.264 and DVB in MPEG-TS), in both directions, and between two SubRip tracks of one codec with
// and without a character set named. Whatever the change, the samples after it are those of a
// fresh start on the new stream sought to the current sample's time, and the stream info
// announces the new stream as that start does.
#include "fixtures/captioned_video.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "support/seen.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;
using fixtures::Event;
using fixtures::MediaSpec;
using qtest::Api;
using qtest::kTicksPerMs;
using qtest::Saw;
using qtest::Seen;

namespace {

// The current sample, then every one the detections give until the end (empty pictures aside).
std::vector<Seen> CurrentAndRest(const qtest::Instance& inst) {
    std::vector<Seen> out{Saw(qtest::Fetch(inst.handle(), inst.stream_id()))};
    uint32_t size = 0;
    for (int r; (r = Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size)) >= 0;) {
        if (r == 1) out.push_back(Saw(qtest::Fetch(inst.handle(), inst.stream_id(), size)));
    }
    return out;
}

std::string Fourcc(const qtest::Instance& inst) { return qtest::Fourcc(Api().getstreaminfo_api(inst.handle(), 0)->fourcc); }

struct TwoStreams {
    std::string path;
    int a = 0, b = 0;
};

struct ChangeCase {
    const char* name;
    std::function<TwoStreams(const qtest::ScratchDir&)> make;
    const wchar_t* charset;  // the user's set, or null
    int change_after;        // the change comes with this sample of the first stream current
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

fixtures::Rect Box(int i) { return {60 + 40 * i, 400, 96, 32, fixtures::kSafeColours[(i + 1) % 4]}; }

// Cue times of the two streams: each stream's second sample starts inside one of the other's.
const std::vector<Event> kFirstCues = {{1000, 2000, "first one", {}}, {4000, 3000, "first two", {}},
                                       {9000, 2000, "first three", {}}};
const std::vector<Event> kSecondCues = {{3500, 2500, "second one", {}}, {6500, 3000, "second two", {}},
                                        {10000, 1000, "second three", {}}};

// kSecondCues as pictures, each cleared at its end.
std::vector<Event> SecondPictures() {
    std::vector<Event> out;
    int i = 0;
    for (const Event& e : kSecondCues) {
        out.push_back({e.start_ms, 0, "", {Box(i++)}});
        out.push_back({e.start_ms + e.duration_ms, 0, "", {}});
    }
    return out;
}

TwoStreams SubRipAndPgs(const qtest::ScratchDir& dir) {
    MediaSpec media;
    media.layout = "vss";
    media.events = kFirstCues;
    media.duration_ms = 12000;
    fixtures::Track pgs;
    pgs.codec = Codec::Pgs;
    pgs.events = SecondPictures();
    media.extra_tracks.push_back(pgs);
    const fixtures::Written w = fixtures::Write(media, dir.file("subrip-pgs.mkv"));
    return {w.path, w.subtitle_index, w.extra_indexes.at(0)};
}

TwoStreams MovTextAndTtml(const qtest::ScratchDir& dir) {
    const fixtures::Written w = fixtures::WriteMovTextAndTtmlMp4(dir.file("movtext-ttml.mp4"), kFirstCues, kSecondCues);
    return {w.path, w.subtitle_index, w.extra_indexes.at(0)};
}

// Pop-on captions at kFirstCues' times (25 fps: loaded a second before, shown at the start,
// erased at the end), DVB pictures at kSecondCues'.
TwoStreams CaptionsAndDvb(const qtest::ScratchDir& dir) {
    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(300);
    fixtures::Cea608 cc;
    for (const Event& e : kFirstCues) {
        const int shown = static_cast<int>(e.start_ms / 40);
        std::string upper;
        for (char c : e.text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        options.script.put(shown - 20, cc.load_pop_on(upper));
        options.script.put(shown, cc.end_of_caption());
        options.script.put(static_cast<int>((e.start_ms + e.duration_ms) / 40), cc.erase_displayed());
    }
    options.dvb_events = SecondPictures();
    const fixtures::CaptionedVideo v = fixtures::WriteCaptionedVideo(options, dir.file("captions-dvb.ts"));
    return {v.path, v.video_index, v.dvb_index};
}

// Two SubRip tracks, the second's cues between the first's; start samples the first track's
// first packets for its character set when the user names none.
TwoStreams TwoSubRip(const qtest::ScratchDir& dir, int cues) {
    MediaSpec media;
    media.layout = "vss";
    fixtures::Track second;
    for (int i = 0; i < cues; ++i) {
        media.events.push_back({i * 3000LL, 1200, "A" + std::to_string(i + 1), {}});
        second.events.push_back({i * 3000LL + 1500, 1200, "B" + std::to_string(i + 1), {}});
    }
    media.extra_tracks.push_back(second);
    const fixtures::Written w = fixtures::Write(media, dir.file("two-subrip-" + std::to_string(cues) + ".mkv"));
    return {w.path, w.subtitle_index, w.extra_indexes.at(0)};
}

std::vector<ChangeCase> Cases() {
    const auto two_subrip = [](int cues) {
        return [cues](const qtest::ScratchDir& dir) { return TwoSubRip(dir, cues); };
    };
    return {
        {"subrip_and_pgs_matroska", SubRipAndPgs, nullptr, 1},
        {"movtext_and_ttml_mp4", MovTextAndTtml, nullptr, 1},
        {"captions_and_dvb_mpegts", CaptionsAndDvb, nullptr, 1},
        {"two_subrip_10_cues", two_subrip(10), nullptr, 0},
        {"two_subrip_10_cues_set_named", two_subrip(10), L"UTF-8", 0},
        {"two_subrip_2000_cues", two_subrip(2000), nullptr, 0},
        {"two_subrip_2000_cues_set_named", two_subrip(2000), L"UTF-8", 0},
    };
}

class TrackChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(TrackChange, ContinuesAsAFreshStartOnTheNewStreamSoughtToTheCurrentSample) {
    const ChangeCase& c = GetParam();
    qtest::ScratchDir dir;
    const TwoStreams two = c.make(dir);
    for (bool forward : {true, false}) {
        const int from = forward ? two.a : two.b;
        const int to = forward ? two.b : two.a;
        SCOPED_TRACE("from stream " + std::to_string(from) + " to " + std::to_string(to));

        qtest::Instance inst(two.path, c.charset);
        ASSERT_EQ(inst.select_and_start(from), 1);
        const std::vector<qtest::Sample> before = qtest::ReadAll(inst, static_cast<size_t>(c.change_after) + 1);
        ASSERT_EQ(before.size(), static_cast<size_t>(c.change_after) + 1);
        const Seen current = Saw(before.back());
        ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(to)), 1);
        // The current sample stays as it was until the next detection.
        const std::vector<Seen> after = CurrentAndRest(inst);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], current);

        qtest::Instance fresh(two.path, c.charset);
        ASSERT_EQ(fresh.select_and_start(to), 1);
        ASSERT_GE(Api().demuxer_seek_api(fresh.handle(), current.start_ms * kTicksPerMs, 0, 0), 0);
        const std::vector<Seen> expected = CurrentAndRest(fresh);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::vector<Seen>(after.begin() + 1, after.end()), expected);
        EXPECT_EQ(Fourcc(inst), Fourcc(fresh));
        EXPECT_EQ(Api().getstreaminfo_api(inst.handle(), 0)->sample_kind,
                  Api().getstreaminfo_api(fresh.handle(), 0)->sample_kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, TrackChange, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The change comes in the middle of a cue of the new stream: that cue comes first, whole.
TEST(TrackChange, TheNewStreamsCueShowingAtTheCurrentSampleComesFirst) {
    qtest::ScratchDir dir;
    const TwoStreams two = SubRipAndPgs(dir);
    qtest::Instance inst(two.path);
    ASSERT_EQ(inst.select_and_start(two.a), 1);
    ASSERT_EQ(qtest::ReadAll(inst, 2).back().start, 4000 * kTicksPerMs);
    ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(two.b)), 1);
    uint32_t size = 0;
    ASSERT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    const qtest::Sample s = qtest::Fetch(inst.handle(), inst.stream_id(), size);
    EXPECT_EQ(s.kind, kSampleKindPicture);
    EXPECT_EQ(s.start, 3500 * kTicksPerMs);
    EXPECT_EQ(s.duration, 2500 * kTicksPerMs);
    EXPECT_EQ(Fourcc(inst), "hpgs");
}

// A change after the old stream ran out: the new stream's samples from the current sample's time
// on are handed over, not refused as the old stream's end.
TEST(TrackChange, AfterTheEndOfTheOldStreamTheNewStreamIsHandedOver) {
    qtest::ScratchDir dir;
    const TwoStreams two = SubRipAndPgs(dir);
    qtest::Instance inst(two.path);
    ASSERT_EQ(inst.select_and_start(two.a), 1);
    ASSERT_EQ(qtest::ReadAll(inst, 3).back().start, 9000 * kTicksPerMs);
    uint32_t size = 0;
    ASSERT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), -1);
    ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(two.b)), 1);
    ASSERT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    MEDIA_FRAME* frame = nullptr;
    ASSERT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &frame, inst.stream_id()), 1);
    EXPECT_EQ(frame->kind, kSampleKindPicture);
    EXPECT_EQ(frame->timestamp, 6500 * kTicksPerMs); // "second two", 6.5 to 9.5 s, shows at 9 s
}

} // namespace
