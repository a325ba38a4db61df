// SPDX-License-Identifier: LGPL-2.1-or-later
// What arrives after the reader moves: a seek onto a picture of a .sup file or a DVD program
// stream delivers that picture, a stream change in MPEG-TS loses no cue of the new stream, and a
// decoder that builds events over several packets starts afresh at every seek.
#include "seek_spy.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "support/seen.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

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
using qtest::Saw;
using qtest::SawAll;
using qtest::Seen;

namespace {

int64_t Seek(const qtest::Instance& inst, int64_t ticks) { return Api().demuxer_seek_api(inst.handle(), ticks, 0, 0); }

// Every sample of a fresh instance, from start to the end.
std::vector<Seen> FromStart(const std::string& path, int stream) { return SawAll(qtest::StartedSamples(path, stream)); }

} // namespace

namespace {

Event Picture(int64_t start_ms, Rect rect) { return Event{start_ms, 0, "", {rect}}; }
Event Clear(int64_t start_ms) { return Event{start_ms, 0, "", {}}; }

// Three pictures that differ in place, size and colour: the first cleared, the second replaced
// by the third, the third cleared.
std::vector<Event> ThreePictures() {
    const auto& c = fixtures::kSafeColours;
    return {Picture(1000, {100, 80, 40, 20, c[1]}), Clear(2000), Picture(3000, {200, 300, 64, 32, c[2]}),
            Picture(5000, {60, 400, 120, 16, c[3]}), Clear(6500)};
}

// A picture whose run-length data fills several 2 KiB packs of a program stream: stripes of
// three colours.
Event StripedPicture(int64_t start_ms) {
    Event e{start_ms, 0, "", {}};
    for (int row = 0; row < 120; ++row) {
        for (int col = 0; col < 90; ++col) {
            e.rects.push_back({8 * col, 100 + 2 * row, 4, 2, fixtures::kSafeColours[1 + (row + col) % 3]});
        }
    }
    return e;
}

struct PictureSource {
    const char* name;
    MediaSpec media;
    const char* file;
    friend void PrintTo(const PictureSource& s, std::ostream* os) { *os << s.name; }
};

std::vector<PictureSource> PictureSources() {
    MediaSpec sup;
    sup.container = Container::Sup;
    sup.codec = Codec::Pgs;
    sup.events = ThreePictures();
    MediaSpec vob;
    vob.container = Container::MpegPs;
    vob.codec = Codec::DvdSub;
    vob.packet_durations = false;
    // DVD subtitles carry their own ends instead of clearing events.
    vob.events = {Event{1000, 1000, "", ThreePictures()[0].rects}, Event{3000, 2000, "", ThreePictures()[2].rects},
                  Event{5000, 1500, "", ThreePictures()[3].rects}};
    MediaSpec vob_large = vob;
    vob_large.events[1] = StripedPicture(3000);
    vob_large.events[1].duration_ms = 2000;
    return {{"pgs_sup", sup, "three.sup"}, {"dvd_mpegps", vob, "three.vob"}, {"dvd_mpegps_large", vob_large, "large.vob"}};
}

class PictureSeek : public ::testing::TestWithParam<PictureSource> {};

// Seeks onto each picture and into it, from wherever the reader is, in both directions: the
// host receives the picture that shows at the target, then the rest of the stream as from the
// start.
TEST_P(PictureSeek, DeliversThePictureThatShowsAtTheTarget) {
    qtest::ScratchDir dir;
    const auto w = fixtures::Write(GetParam().media, dir.file(GetParam().file));
    const std::vector<Seen> all = FromStart(w.path, w.subtitle_index);
    ASSERT_EQ(all.size(), 3u);
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    for (size_t pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < all.size(); ++n) {
            const size_t i = pass == 0 ? all.size() - 1 - n : n;
            for (int64_t into_ms : {0, 500}) {
                const int64_t target_ms = all[i].start_ms + into_ms;
                SCOPED_TRACE("seek to " + std::to_string(target_ms) + " ms");
                EXPECT_EQ(Seek(inst, target_ms * kTicksPerMs), all[i].start_ms * kTicksPerMs);
                const std::vector<Seen> rest(all.begin() + static_cast<long>(i), all.end());
                EXPECT_EQ(SawAll(qtest::ReadAll(inst)), rest);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, PictureSeek, ::testing::ValuesIn(PictureSources()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace {

// Two DVB streams beside video in MPEG-TS. The host changes to the second stream right after the
// first stream's picture at 5 s: by then the plug-in has read past the second stream's picture
// at 6 s (looking for the first stream's next event, which ends the picture at 5 s), so that
// packet began before the change. The second stream's picture from 4 s to 6 s still shows at
// 5 s and comes first. FFmpeg's DVB decoder skips a page whose version number is
// the one it decoded last, and keeps that number across a flush; each stream's pages count
// their versions from 0, so the second stream starts with one page more to keep its versions
// apart from the first stream's.
TEST(StreamChange, TransportStreamLosesNoPictureOfTheNewStream) {
    qtest::ScratchDir dir;
    const auto& c = fixtures::kSafeColours;
    MediaSpec media = fixtures::DvbTransportStream();
    media.layout = "vss";
    media.duration_ms = 0;
    media.events = {Picture(1000, {100, 80, 40, 20, c[1]}), Picture(5000, {100, 80, 40, 20, c[2]}), Clear(9000)};
    fixtures::Track other;
    other.codec = Codec::DvbSub;
    other.events = {Picture(500, {300, 400, 64, 32, c[2]}), Clear(700), Picture(2000, {300, 400, 64, 32, c[3]}), Picture(4000, {300, 400, 64, 32, c[0]}),
                    Picture(6000, {300, 400, 64, 32, c[1]}), Clear(7000), Picture(8000, {300, 400, 64, 32, c[2]}),
                    Clear(8500)};
    media.extra_tracks.push_back(other);
    const auto w = fixtures::Write(media, dir.file("two.ts"));
    const int second = w.extra_indexes.at(0);
    const std::vector<Seen> first_alone = FromStart(w.path, w.subtitle_index);
    ASSERT_EQ(first_alone.size(), 2u);
    std::vector<Seen> expected;
    for (const Seen& s : FromStart(w.path, second)) {
        if (s.end_ms > 5000) expected.push_back(s);
    }
    ASSERT_EQ(expected.size(), 3u);

    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    const std::vector<Seen> before = SawAll(qtest::ReadAll(inst, 2));
    ASSERT_EQ(before, first_alone);
    ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(second)), 1);
    std::vector<Seen> after;
    uint32_t size = 0;
    while (Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size) == 1) {
        after.push_back(Saw(qtest::Fetch(inst.handle(), inst.stream_id(), size)));
    }
    EXPECT_EQ(after, expected);
}

} // namespace

namespace {

// What FFmpeg's own decoder, opened afresh, makes of a stream read from its start: each event's
// text (after the eight fields, with the plug-in's "\n") and its own start (ms): the 608
// decoder completes a caption at the packet that ends it.
std::vector<std::pair<int64_t, std::string>> FreshDecoderFromStart(const std::string& path, int stream) {
    std::vector<std::pair<int64_t, std::string>> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> in(fmt, [](AVFormatContext* c) { avformat_close_input(&c); });
    avformat_find_stream_info(fmt, nullptr);
    const AVStream* st = fmt->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base; // the events' own times are reckoned from it
    EXPECT_EQ(avcodec_open2(dec.get(), codec, nullptr), 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    while (av_read_frame(fmt, pkt.get()) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        if (pkt->stream_index == stream && avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get()) >= 0 && got) {
            const int64_t ms = av_rescale_q(sub.pts, AV_TIME_BASE_Q, AVRational{1, 1000});
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                const std::string line = sub.rects[i]->ass ? sub.rects[i]->ass : "";
                size_t at = 0;
                for (int f = 0; f < 8 && at != std::string::npos; ++f) at = line.find(',', at) + 1;
                if (at != std::string::npos && at < line.size()) out.push_back({ms, line.substr(at) + "\\n"});
            }
            avsubtitle_free(&sub);
        }
        av_packet_unref(pkt.get());
    }
    return out;
}

// Pop-on captions loaded two byte pairs per 100-ms sample; the second one is being loaded when
// the first is erased, so the detection that delivers the first leaves it half loaded in the
// decoder. A seek then targets the third caption's loading: a decoder that still held the
// half-loaded caption would show both halves as one. After the seek the captions come as from
// the start, from the first one that still shows at the target.
TEST(DecoderAfterSeek, CaptionLoadedInPartsHoldsNothingFromBeforeTheSeek) {
    qtest::ScratchDir dir;
    const std::vector<Event> captions = {{1000, 2000, "AAAA AAAA", {}},
                                         {3250, 1500, "BBBB BBBB", {}},
                                         {6000, 1500, "CCCC CCCC", {}},
                                         {9000, 1000, "DDDD DDDD", {}}};
    const auto w = fixtures::WriteEia608MovLoaded(dir.file("loaded.mov"), captions, 100);
    // Read from the start, the file gives each caption whole, with its start.
    const auto whole = FreshDecoderFromStart(w.path, w.subtitle_index);
    ASSERT_EQ(whole.size(), captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(whole[i].first, captions[i].start_ms);
        EXPECT_EQ(whole[i].second, "{\\an7}{\\pos(38,243)}" + captions[i].text + "\\n");
    }
    const int64_t target_ms = 5850;
    std::vector<std::pair<int64_t, std::string>> expected;
    for (size_t i = 0; i < captions.size(); ++i) {
        if (captions[i].start_ms + captions[i].duration_ms > target_ms) expected.push_back(whole[i]);
    }
    ASSERT_EQ(expected.size(), 2u);
    qtest::Instance inst(w.path);
    // Start delivers the first caption, which completes at its erasure, with the second half
    // loaded.
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    ASSERT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, "{\\an7}{\\pos(38,243)}AAAA AAAA\\n");
    EXPECT_EQ(Seek(inst, target_ms * kTicksPerMs), expected[0].first * kTicksPerMs);
    std::vector<std::pair<int64_t, std::string>> delivered;
    for (const auto& s : qtest::ReadAll(inst)) delivered.push_back({s.start / kTicksPerMs, s.text});
    EXPECT_EQ(delivered, expected);
    for (const auto& [ms, text] : delivered) EXPECT_EQ(text.find('B'), std::string::npos) << ms << " " << text;
}

} // namespace
