// SPDX-License-Identifier: LGPL-2.1-or-later
// How long text cues show: a cue keeps its own length up to what the 32-bit duration holds; a
// cue of a second or less shows two, but never into the next cue; a duration too long to mean
// anything counts as none.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <algorithm>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Event;
using fixtures::MediaSpec;
using qtest::kTicksPerMs;

namespace {

struct Shown {
    int64_t start_ticks, duration_ticks;
    std::string text;
    bool operator==(const Shown& o) const {
        return start_ticks == o.start_ticks && duration_ticks == o.duration_ticks && text == o.text;
    }
    friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
        return os << s.text << " " << s.start_ticks << "+" << s.duration_ticks;
    }
};

std::vector<Shown> ShownCues(const std::string& path, int stream) {
    qtest::Instance inst(path);
    EXPECT_EQ(inst.select_and_start(stream), 1);
    std::vector<Shown> out;
    for (const auto& s : qtest::ReadAll(inst)) {
        EXPECT_EQ(s.kind, kSampleKindText);
        out.push_back({s.start, s.duration, s.text});
    }
    return out;
}

constexpr int64_t ms(int64_t v) { return v * kTicksPerMs; }
constexpr int64_t kLongest = INT32_MAX; // ticks: 214.7483647 s

// Long cues on both sides of the 32-bit limit, then short cues close together: one lengthened
// up to the next, one left alone because the next comes before its own end, the last one
// lengthened in full at the end of the stream.
const std::vector<Event> kCues = {
    {1000, 500, "short", {}},
    {2000, 500, "short too", {}},
    {10000, 214000, "214 s", {}},
    {230000, 215000, "215 s", {}},
    {450000, 500000, "500 s", {}},
    {960000, 7200000, "two hours", {}},
    {8200000, 1000, "one second", {}},
    {8201500, 800, "overlapped", {}},
    {8201800, 300, "last", {}},
};
// A cue longer than the 32-bit duration comes as consecutive pieces of at most kLongest ticks.
void AddPieces(std::vector<Shown>& out, int64_t start_ms, int64_t length_ms, const std::string& text) {
    const int64_t end = ms(start_ms + length_ms);
    for (int64_t at = ms(start_ms); at < end; at += kLongest) out.push_back({at, std::min(end - at, kLongest), text});
}

const std::vector<Shown> kShown = [] {
    std::vector<Shown> out = {
        {ms(1000), ms(1000), "short\\n"},            // up to the next cue, not two seconds
        {ms(2000), ms(2000), "short too\\n"},        // the next is far: two seconds
        {ms(10000), ms(214000), "214 s\\n"},
    };
    AddPieces(out, 230000, 215000, "215 s\\n");
    AddPieces(out, 450000, 500000, "500 s\\n");
    AddPieces(out, 960000, 7200000, "two hours\\n");
    out.push_back({ms(8200000), ms(1500), "one second\\n"});
    out.push_back({ms(8201500), ms(800), "overlapped\\n"});  // never shortened below its own length
    out.push_back({ms(8201800), ms(2000), "last\\n"});
    return out;
}();

TEST(TextTimes, LongCuesKeepTheirLengthShortOnesStopAtTheNextCue) {
    qtest::ScratchDir dir;
    fixtures::WriteSrtFile(dir.file("cues.srt"), kCues);
    MediaSpec media;
    media.events = kCues;
    const auto mkv = fixtures::Write(media, dir.file("cues.mkv"));
    media.layout = "vs"; // the video's packets come between the cues
    const auto with_video = fixtures::Write(media, dir.file("cues-video.mkv"));
    EXPECT_EQ(ShownCues(dir.file("cues.srt"), 0), kShown);
    EXPECT_EQ(ShownCues(mkv.path, mkv.subtitle_index), kShown);
    EXPECT_EQ(ShownCues(with_video.path, with_video.subtitle_index), kShown);
}

// INT64_MAX overflows on the way to ticks: such cues are timed as cues without a duration
// (each keeps the previous one's, a short one is lengthened up to the next).
TEST(TextTimes, AnUnknownDurationCountsAsNone) {
    qtest::ScratchDir dir;
    MediaSpec media;
    media.events = {{1000, 3000, "a", {}}, {2000, 3000, "b", {}}, {10000, 3000, "c", {}}};
    media.unknown_packet_durations = true;
    const auto unknown = fixtures::Write(media, dir.file("unknown.mkv"));
    media.unknown_packet_durations = false;
    media.packet_durations = false;
    const auto none = fixtures::Write(media, dir.file("none.mkv"));
    const std::vector<Shown> want = {
        {ms(1000), ms(1000), "a\\n"}, {ms(2000), ms(2000), "b\\n"}, {ms(10000), ms(2000), "c\\n"}};
    EXPECT_EQ(ShownCues(unknown.path, unknown.subtitle_index), want);
    EXPECT_EQ(ShownCues(none.path, none.subtitle_index), want);
}

// The next cue found for the lengthening is read ahead: after a seek onto a short cue it is
// found again, and nothing read ahead before the seek comes out after it.
TEST(TextTimes, SeeksOntoShortCuesEndThemTheSameWay) {
    qtest::ScratchDir dir;
    MediaSpec media;
    media.layout = "vs";
    media.events = {{1000, 500, "a", {}}, {2000, 500, "b", {}}, {2600, 500, "c", {}}, {8000, 400, "d", {}}};
    const auto w = fixtures::Write(media, dir.file("short.mkv"));
    const std::vector<Shown> all = {{ms(1000), ms(1000), "a\\n"},
                                    {ms(2000), ms(600), "b\\n"},
                                    {ms(2600), ms(2000), "c\\n"},
                                    {ms(8000), ms(2000), "d\\n"}};
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    for (size_t first = 0; first < all.size(); ++first) {
        SCOPED_TRACE("seek to " + all[first].text);
        // a and b, and b reads c ahead: something is held when the seek comes.
        ASSERT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), 0, 0, 0), ms(1000));
        ASSERT_EQ(qtest::ReadAll(inst, 2).size(), 2u);
        ASSERT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), all[first].start_ticks, 0, 0), all[first].start_ticks);
        std::vector<Shown> got;
        for (const auto& s : qtest::ReadAll(inst)) got.push_back({s.start, s.duration, s.text});
        EXPECT_EQ(got, std::vector<Shown>(all.begin() + static_cast<long>(first), all.end()));
    }
}

} // namespace
