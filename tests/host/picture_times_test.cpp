// SPDX-License-Identifier: LGPL-2.1-or-later
// When pictures start and end: a picture whose packet has no duration shows until the stream's
// next event (a clearing event or the next picture) or the decoder's own end, whichever comes
// first; untimed events still get a time; seeking keeps both rules.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;
using fixtures::Event;
using fixtures::MediaSpec;
using fixtures::Rect;
using qtest::Api;
using qtest::kTicksPerMs;

namespace {

const Rect kBlock{100, 80, 40, 20, fixtures::kSafeColours[1]};

Event Picture(int64_t start_ms, int64_t duration_ms = 0) { return Event{start_ms, duration_ms, "", {kBlock}}; }
Event Clear(int64_t start_ms) { return Event{start_ms, 0, "", {}}; }

struct Span {
    int64_t start_ms, end_ms;
    bool operator==(const Span& o) const { return start_ms == o.start_ms && end_ms == o.end_ms; }
    friend std::ostream& operator<<(std::ostream& os, const Span& s) {
        return os << s.start_ms << "->" << s.end_ms;
    }
};

std::vector<Span> Spans(const std::vector<qtest::Sample>& samples) {
    std::vector<Span> out;
    for (const auto& s : samples) {
        EXPECT_EQ(s.kind, kSampleKindPicture);
        EXPECT_EQ(s.start % kTicksPerMs, 0) << s.start;
        out.push_back({s.start / kTicksPerMs, (s.start + s.duration) / kTicksPerMs});
    }
    return out;
}

// PGS pictures cleared after 0.4 s, 1.24 s and 5 s, one replaced by the next without a clear,
// and a stream that ends on a picture.
std::vector<Event> PgsEvents() {
    return {Picture(1000), Clear(1400),  Picture(3000),  Clear(4240),  Picture(6000),
            Clear(11000),  Picture(12000), Picture(13500), Picture(15000)};
}
// The last picture has neither a next event nor an end of its own: it keeps the previous
// sample's duration, as every sample without one does.
const std::vector<Span> kPgsSpans = {{1000, 1400},   {3000, 4240},   {6000, 11000},
                                     {12000, 13500}, {13500, 15000}, {15000, 16500}};

MediaSpec Pgs(Container container) {
    MediaSpec media;
    media.container = container;
    media.codec = Codec::Pgs;
    media.events = PgsEvents();
    return media;
}

// DVB pages: emptied after 0.4 s and 1.24 s, left to time out (3 s), replaced after 1 s.
MediaSpec Dvb() {
    MediaSpec media = fixtures::DvbTransportStream();
    media.duration_ms = 0;
    media.dvb_page_timeout_s = 3;
    media.events = {Picture(1000), Clear(1400), Picture(3000), Clear(4240),
                    Picture(6000), Picture(12000), Picture(13000)};
    return media;
}
const std::vector<Span> kDvbSpans = {{1000, 1400}, {3000, 4240}, {6000, 9000}, {12000, 13000}, {13000, 16000}};

// DVD subtitles carry their own end (in 1024/90000 s units: these durations are exact), and
// Matroska muxers other than FFmpeg's write no block duration for them.
MediaSpec Dvd() {
    MediaSpec media;
    media.codec = Codec::DvdSub;
    media.packet_durations = false;
    media.events = {Picture(1000, 2560), Picture(5000, 1536), Picture(8000, 512)};
    return media;
}
// The second ends where the third starts, before its own end; the third is lengthened to 2 s.
const std::vector<Span> kDvdSpans = {{1000, 3560}, {5000, 6536}, {8000, 10000}};

struct TimingCase {
    const char* name;
    MediaSpec media;
    const char* file;
    std::vector<Span> spans;
    friend void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<TimingCase> TimingCases() {
    MediaSpec dvd_replaced = Dvd();
    dvd_replaced.events[1].start_ms = 3000; // before the first one's own end
    MediaSpec pgs_durations = Pgs(Container::Matroska);
    // Packets that carry a duration keep it, clear or no clear, and short ones still get two
    // seconds.
    pgs_durations.events = {Picture(1000, 3000), Clear(1500), Picture(5000, 500), Clear(5200)};
    // INT64_MAX, a muxer's "unknown", overflows on the way to ticks: it counts as no duration.
    MediaSpec pgs_unknown = Pgs(Container::Matroska);
    pgs_unknown.unknown_packet_durations = true;
    MediaSpec dvd_unknown = Dvd();
    dvd_unknown.unknown_packet_durations = true;
    return {
        {"pgs_matroska", Pgs(Container::Matroska), "pgs.mkv", kPgsSpans},
        {"pgs_unknown_durations", pgs_unknown, "pgsu.mkv", kPgsSpans},
        {"dvd_unknown_durations", dvd_unknown, "dvdu.mkv", kDvdSpans},
        {"pgs_sup", Pgs(Container::Sup), "pgs.sup", kPgsSpans},
        {"dvb_mpegts", Dvb(), "dvb.ts", kDvbSpans},
        {"dvd_own_ends", Dvd(), "dvd.mkv", kDvdSpans},
        {"dvd_replaced_early", dvd_replaced, "dvd2.mkv", {{1000, 3000}, {3000, 4536}, {8000, 10000}}},
        {"pgs_packet_durations", pgs_durations, "pgsd.mkv", {{1000, 4000}, {5000, 7000}}},
    };
}

// Each case's file, written and started once per test.
class PictureTimes : public ::testing::TestWithParam<TimingCase> {
protected:
    void SetUp() override {
        const auto w = fixtures::Write(GetParam().media, dir_.file(GetParam().file));
        inst_ = std::make_unique<qtest::Instance>(w.path);
        ASSERT_EQ(inst_->select_and_start(w.subtitle_index), 1);
    }
    qtest::ScratchDir dir_;
    std::unique_ptr<qtest::Instance> inst_;
};

TEST_P(PictureTimes, EachPictureEndsWhereTheStreamEndsIt) {
    const TimingCase& c = GetParam();
    const qtest::Instance& inst = *inst_;
    int empty = 0;
    EXPECT_EQ(Spans(qtest::ReadAll(inst, 1000, &empty)), c.spans);
    EXPECT_EQ(empty, 0);
}

// After a seek the first sample is the picture showing at the target, its end following the
// same rule, in every container; nothing decoded before the seek comes out after it.
TEST_P(PictureTimes, SeeksLandOnSamplesThatEndTheSameWay) {
    const TimingCase& c = GetParam();
    const qtest::Instance& inst = *inst_;
    for (const Span& target : c.spans) {
        for (int64_t offset_ms : {0, 100}) {
            const int64_t target_ms = target.start_ms + offset_ms;
            SCOPED_TRACE("seek to " + std::to_string(target_ms) + " ms");
            const int64_t landed = Api().demuxer_seek_api(inst.handle(), target_ms * kTicksPerMs, 0, 0);
            EXPECT_EQ(landed, target.start_ms * kTicksPerMs);
            size_t first = 0;
            while (first < c.spans.size() && c.spans[first].start_ms * kTicksPerMs != landed) ++first;
            ASSERT_LT(first, c.spans.size()) << "landed at " << landed;
            const std::vector<Span> rest(c.spans.begin() + static_cast<long>(first), c.spans.end());
            EXPECT_EQ(Spans(qtest::ReadAll(inst, 1000)), rest);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PictureTimes, ::testing::ValuesIn(TimingCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// DVD subtitles in an MPEG program stream whose PES headers carry no timestamps: the packets
// reach the plug-in with neither pts nor dts. They come out at the previous sample's time (0
// before the first), with their own ends, and the stream is logged once as untimed.
TEST(UntimedEvents, TakeThePreviousTimeNeverTheNoTimeMarker) {
    qtest::ScratchDir dir;
    MediaSpec media = Dvd();
    media.container = Container::MpegPs;
    media.no_timestamps = true;
    const auto w = fixtures::Write(media, dir.file("untimed.vob"));
    qtest::LogCapture log;
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    EXPECT_EQ(Spans(qtest::ReadAll(inst)), (std::vector<Span>{{0, 2560}, {0, 1536}, {0, 2000}}));
    EXPECT_EQ(log.count(L"[Quobix]Stream %d carries untimed events \n"), 1) << log.dump();
}

// Whatever a source's timestamps look like, no sample starts before the host's time axis or at
// the marker FFmpeg uses for "no time".
TEST(UntimedEvents, NoSampleOfAnyBitmapFixtureStartsBeforeZero) {
    qtest::ScratchDir dir;
    MediaSpec stamped = fixtures::DvbTransportStream(); // FFmpeg stamps these with the PCR
    stamped.no_timestamps = true;
    MediaSpec ps = Dvd();
    ps.container = Container::MpegPs;
    MediaSpec ps_untimed = ps;
    ps_untimed.no_timestamps = true;
    const std::vector<std::pair<MediaSpec, const char*>> sources = {
        {Pgs(Container::Matroska), "a.mkv"}, {Pgs(Container::Sup), "a.sup"}, {Dvb(), "a.ts"},
        {stamped, "b.ts"}, {Dvd(), "b.mkv"}, {ps, "a.vob"}, {ps_untimed, "b.vob"},
    };
    for (const auto& [media, name] : sources) {
        SCOPED_TRACE(name);
        const auto w = fixtures::Write(media, dir.file(name));
        qtest::Instance inst(w.path);
        ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
        const auto samples = qtest::ReadAll(inst, 1000);
        EXPECT_FALSE(samples.empty());
        for (const auto& s : samples) {
            EXPECT_GE(s.start, 0);
            EXPECT_GT(s.duration, 0);
        }
    }
}

// What was decoded ahead belongs to the stream it came from: after a stream change the next
// sample is the new stream's.
TEST(PictureReadAhead, StreamChangeDropsWhatWasDecodedAhead) {
    qtest::ScratchDir dir;
    MediaSpec media = Pgs(Container::Matroska);
    media.layout = "ss";
    media.events = {Picture(1000), Picture(2000), Clear(2500)};
    fixtures::Track other;
    other.codec = Codec::Pgs;
    other.events = {Picture(500), Clear(700), Picture(3000), Clear(3500)};
    media.extra_tracks.push_back(other);
    const auto w = fixtures::Write(media, dir.file("two.mkv"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    // The first picture's end came from decoding the second one ahead of its turn.
    EXPECT_EQ(Spans(qtest::ReadAll(inst, 1)), (std::vector<Span>{{1000, 2000}}));
    ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(w.extra_indexes[0])), 1);
    uint32_t size = 0;
    ASSERT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    EXPECT_EQ(Spans({qtest::Fetch(inst.handle(), inst.stream_id())}), (std::vector<Span>{{3000, 3500}}));
}

// A first packet the decoder refuses, or a clearing event at the head of the stream, costs
// that packet; start fails only when the stream yields no sample at all.
TEST(StartPriming, SkipsWhatYieldsNoSampleUntilTheFirstSample) {
    struct Row {
        const char* name;
        MediaSpec media;
        const char* file;
        std::vector<Span> spans;  // empty: start fails
        const wchar_t* skip_line; // logged once, or null
    };
    MediaSpec pgs_cut = Pgs(Container::Matroska);
    pgs_cut.events = {Picture(1000), Clear(2000), Picture(4000), Clear(5000)};
    pgs_cut.first_packet_bytes = 2; // too short for a segment header: the decoder refuses it
    MediaSpec dvb_cut = Dvb();
    dvb_cut.events = {Picture(1000), Clear(2000), Picture(4000), Clear(5000)};
    dvb_cut.first_packet_bytes = 4; // shorter than a segment header
    MediaSpec pgs_clear_first = Pgs(Container::Matroska);
    pgs_clear_first.events = {Clear(500), Picture(1000), Clear(2000)};
    MediaSpec pgs_only_cut = pgs_cut;
    pgs_only_cut.events = {Picture(1000)};
    const wchar_t* skipped = L"[Quobix]Start api skipped a packet that does not decode \n";
    const std::vector<Row> rows = {
        {"pgs first packet cut", pgs_cut, "cut.mkv", {{4000, 5000}}, skipped},
        {"dvb first packet cut", dvb_cut, "cut.ts", {{4000, 5000}}, skipped},
        {"pgs clearing event first", pgs_clear_first, "clear.mkv", {{1000, 2000}}, nullptr},
        {"pgs nothing but a cut packet", pgs_only_cut, "only.mkv", {}, skipped},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qtest::ScratchDir dir;
        const auto w = fixtures::Write(row.media, dir.file(row.file));
        qtest::LogCapture log;
        qtest::Instance inst(w.path);
        const int32_t started = inst.select_and_start(w.subtitle_index);
        if (row.skip_line) {
            EXPECT_EQ(log.count(row.skip_line), 1) << log.dump();
            EXPECT_EQ(log.count(L"[Quobix] decode failed ,errnum = %d \n"), 1);
        }
        if (row.spans.empty()) {
            EXPECT_EQ(started, -1);
            const auto texts = log.texts();
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts[texts.size() - 2], L"[Quobix]Start demuxer_detect_next_sample_api Failed \n");
            EXPECT_EQ(texts.back(), L"[Quobix]Start api Failed \n");
            continue;
        }
        ASSERT_EQ(started, 1) << log.dump();
        EXPECT_EQ(Spans(qtest::ReadAll(inst)), row.spans);
    }
}

} // namespace
