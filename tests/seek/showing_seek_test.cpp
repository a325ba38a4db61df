// SPDX-License-Identifier: LGPL-2.1-or-later
// A seek into the middle of a sample that shows delivers that sample, in every container and for
// every kind of stream: the sample as a read from the start gives it (its start, its end after
// the lengthening, its content), then the rest of the stream as from the start. A seek between
// samples delivers the next one; nothing that ended by the target ever comes first.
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
using qtest::SawAll;
using qtest::Seen;

namespace {

struct Source {
    std::string path;
    int stream = 0;
};

struct ShowingCase {
    const char* name;
    std::function<Source(const qtest::ScratchDir&)> make;
    friend void PrintTo(const ShowingCase& c, std::ostream* os) { *os << c.name; }
};

// Cues of several lengths with gaps between them: a short one (lengthened to the next), one of
// five seconds, which a sparse index lands after, and ordinary ones.
std::vector<Event> TextCues() {
    return {{1000, 2500, "one", {}},  {4500, 600, "two", {}},    {6000, 5000, "three", {}},
            {12500, 2000, "four", {}}, {16000, 3000, "five", {}}, {21000, 1500, "six", {}}};
}

fixtures::Rect Box(int i) { return {40 + 24 * i, 380 - 8 * i, 64 + 8 * i, 24, fixtures::kSafeColours[i % 4]}; }

// The same times as pictures: each one shown until a clearing event (PGS, DVB) or for its own
// duration (DVD, XSUB).
std::vector<Event> Pictures(bool clearing_events) {
    std::vector<Event> out;
    int i = 0;
    for (const Event& cue : TextCues()) {
        if (clearing_events) {
            out.push_back({cue.start_ms, 0, "", {Box(i)}});
            out.push_back({cue.start_ms + cue.duration_ms, 0, "", {}});
        } else {
            out.push_back({cue.start_ms, cue.duration_ms, "", {Box(i)}});
        }
        ++i;
    }
    return out;
}

Source Muxed(const qtest::ScratchDir& dir, const MediaSpec& media, const std::string& name) {
    const fixtures::Written w = fixtures::Write(media, dir.file(name));
    return {w.path, w.subtitle_index};
}

MediaSpec Media(Container container, Codec codec, const std::string& layout, std::vector<Event> events) {
    MediaSpec media;
    media.container = container;
    media.codec = codec;
    media.layout = layout;
    media.events = std::move(events);
    media.duration_ms = 25000;
    return media;
}

MediaSpec Text(Container container, Codec codec, const std::string& layout) {
    return Media(container, codec, layout, TextCues());
}

MediaSpec Picture(Container container, Codec codec, const std::string& layout, bool clearing_events) {
    MediaSpec media = Media(container, codec, layout, Pictures(clearing_events));
    media.packet_durations = !clearing_events && codec == Codec::XSub;
    return media;
}

MediaSpec WithCues(MediaSpec media, MediaSpec::Cues cues) {
    media.cues = cues;
    return media;
}

std::string VttFile(const std::vector<Event>& cues) {
    std::string out = "WEBVTT\n";
    const auto time = [](int64_t ms) { return fixtures::ClockTime(ms, '.'); };
    for (const Event& e : cues) out += "\n" + time(e.start_ms) + " --> " + time(e.start_ms + e.duration_ms) + "\n" + e.text + "\n";
    return out;
}

std::vector<ShowingCase> Cases() {
    return {
        {"srt_file",
         [](const qtest::ScratchDir& dir) {
             fixtures::WriteSrtFile(dir.file("a.srt"), TextCues());
             return Source{dir.file("a.srt"), 0};
         }},
        {"ass_file",
         [](const qtest::ScratchDir& dir) {
             fixtures::WriteAssFile(dir.file("a.ass"), TextCues());
             return Source{dir.file("a.ass"), 0};
         }},
        {"vtt_file",
         [](const qtest::ScratchDir& dir) {
             qtest::WriteFile(dir.file("a.vtt"), VttFile(TextCues()));
             return Source{dir.file("a.vtt"), 0};
         }},
        // Two cues: FFmpeg's subtitle queue lands on the first whatever the target.
        {"vtt_file_two_cues",
         [](const qtest::ScratchDir& dir) {
             qtest::WriteFile(dir.file("b.vtt"), VttFile({TextCues()[0], TextCues()[2]}));
             return Source{dir.file("b.vtt"), 0};
         }},
        {"subrip_matroska",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Text(Container::Matroska, Codec::SubRip, "vs"), "s.mkv"); }},
        {"subrip_matroska_video_cues",
         [](const qtest::ScratchDir& dir) {
             return Muxed(dir, WithCues(Text(Container::Matroska, Codec::SubRip, "vs"), MediaSpec::Cues::VideoOnly), "sv.mkv");
         }},
        {"subrip_matroska_no_cues",
         [](const qtest::ScratchDir& dir) {
             return Muxed(dir, WithCues(Text(Container::Matroska, Codec::SubRip, "avs"), MediaSpec::Cues::None), "sn.mkv");
         }},
        {"ass_matroska",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Text(Container::Matroska, Codec::Ass, "vs"), "a.mkv"); }},
        {"pgs_matroska",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::Matroska, Codec::Pgs, "vs", true), "p.mkv"); }},
        {"pgs_matroska_video_cues",
         [](const qtest::ScratchDir& dir) {
             return Muxed(dir, WithCues(Picture(Container::Matroska, Codec::Pgs, "vs", true), MediaSpec::Cues::VideoOnly), "pv.mkv");
         }},
        {"vobsub_matroska",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::Matroska, Codec::DvdSub, "vs", false), "d.mkv"); }},
        {"dvb_mpegts",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::MpegTs, Codec::DvbSub, "vas", true), "b.ts"); }},
        {"movtext_mp4",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Text(Container::Mp4, Codec::MovText, "vas"), "m.mp4"); }},
        {"xsub_avi",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::Avi, Codec::XSub, "s", false), "x.avi"); }},
        {"pgs_sup",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::Sup, Codec::Pgs, "s", true), "p.sup"); }},
        {"dvd_mpegps",
         [](const qtest::ScratchDir& dir) { return Muxed(dir, Picture(Container::MpegPs, Codec::DvdSub, "s", false), "d.vob"); }},
        // Pop-on captions loaded pair by pair in the samples before each one shows.
        {"eia608_mov",
         [](const qtest::ScratchDir& dir) {
             return Source{fixtures::WriteEia608MovLoaded(dir.file("c.mov"), TextCues(), 100).path, 0};
         }},
        // Pop-on captions loaded the second before they show, shown and erased at whole seconds.
        {"scc_file",
         [](const qtest::ScratchDir& dir) {
             const std::pair<int64_t, int64_t> shown[] = {{1, 3}, {5, 6}, {8, 12}, {14, 16}, {18, 21}, {23, 24}};
             std::vector<fixtures::SccLine> lines;
             for (const auto& [from, to] : shown) {
                 for (const fixtures::SccLine& line : fixtures::SccPopOn(from - 1, from, to, "CUE" + std::to_string(from % 10)))
                     lines.push_back(line);
             }
             return Source{fixtures::WriteScc(dir.file("c.scc"), lines).path, 0};
         }},
    };
}

class ShowingSeek : public ::testing::TestWithParam<ShowingCase> {};

// Every sample, sought into its middle and just before its end, from wherever the instance
// stands, backwards through the stream and then forwards; and the gaps between samples.
TEST_P(ShowingSeek, DeliversTheSampleShowingAtTheTargetAsAReadFromTheStart) {
    qtest::ScratchDir dir;
    const Source src = GetParam().make(dir);
    const std::vector<Seen> all = SawAll(qtest::StartedSamples(src.path, src.stream));
    ASSERT_GE(all.size(), 2u);
    qtest::Instance inst(src.path);
    ASSERT_EQ(inst.select_and_start(src.stream), 1);
    // The first sample in reading order that still shows at the target or starts after it.
    const auto seek_and_read = [&](int64_t target_ms) {
        SCOPED_TRACE("seek to " + std::to_string(target_ms) + " ms");
        size_t expected = 0;
        while (expected + 1 < all.size() && all[expected].end_ms <= target_ms) ++expected;
        const int64_t landed = Api().demuxer_seek_api(inst.handle(), target_ms * kTicksPerMs, 0, 0);
        EXPECT_EQ(landed, all[expected].start_ms * kTicksPerMs);
        const std::vector<Seen> rest(all.begin() + static_cast<long>(expected), all.end());
        EXPECT_EQ(SawAll(qtest::ReadAll(inst)), rest);
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < all.size(); ++n) {
            const size_t i = pass == 0 ? all.size() - 1 - n : n;
            const Seen& s = all[i];
            seek_and_read((s.start_ms + s.end_ms) / 2);
            seek_and_read(s.end_ms - 1);
            // Right at its end it is over.
            if (i + 1 < all.size()) seek_and_read(s.end_ms);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ShowingSeek, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
