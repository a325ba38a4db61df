// SPDX-License-Identifier: LGPL-2.1-or-later
// Picture streams end to end: the composite over the bounding box of every rectangle, its
// planes, line sizes and byte count, for each bitmap codec FFmpeg muxes.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Colour;
using fixtures::Container;
using fixtures::Rect;
using qtest::Api;
using qtest::kTicksPerMs;

namespace {

const Colour kRed = fixtures::kSafeColours[1];
const Colour kGreen = fixtures::kSafeColours[2];
const Colour kBlue = fixtures::kSafeColours[3];

// Colour at a picture pixel within the codec's tolerance plus YUV rounding.
void ExpectColourAt(const qtest::Sample& s, int x, int y, const Colour& want, Codec codec) {
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    int r, g, b;
    s.RGB(x, y, r, g, b);
    const int tol = fixtures::ColourTolerance(codec) + 8;
    EXPECT_LE(std::abs(r - want.r), tol) << r;
    EXPECT_LE(std::abs(g - want.g), tol) << g;
    EXPECT_LE(std::abs(b - want.b), tol) << b;
    EXPECT_EQ(s.A(x, y), 255);
}

// Transparent within a decoded rectangle: its palette decides the colour, only alpha is known.
// Outside every rectangle the picture keeps its fill, transparent black.
void ExpectTransparentAt(const qtest::Sample& s, int x, int y, bool outside_every_rect) {
    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(s.A(x, y), 0);
    if (!outside_every_rect) return;
    EXPECT_EQ(s.Y(x, y), 16);
    EXPECT_EQ(s.U(x, y), 128);
    EXPECT_EQ(s.V(x, y), 128);
}

struct CodecCase {
    const char* name;
    Container container;
    Codec codec;
    const char* file;
    bool separate_rects;  // each block decodes as a rectangle of its own (else one painted bitmap)
    friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

class PictureCodecs : public ::testing::TestWithParam<CodecCase> {};

// Two rectangles given right one first, so the box starts at the second: box (20,50)-(140,90).
TEST_P(PictureCodecs, TwoRectanglesComposeOverTheirBoundingBox) {
    const CodecCase& c = GetParam();
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.container = c.container;
    media.codec = c.codec;
    media.layout = c.container == Container::MpegTs ? "vs" : "s";
    media.events = {{1000, 2000, "", {{100, 50, 40, 20, kRed}, {20, 80, 30, 10, kGreen}}},
                   {4000, 1500, "", {{60, 60, 16, 8, kBlue}}}};
    auto w = fixtures::Write(media, dir.file(c.file));

    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    int empty = 0;
    auto got = qtest::ReadAll(inst, 2, &empty);
    ASSERT_EQ(got.size(), 2u);

    const qtest::Sample& first = got[0];
    EXPECT_EQ(first.kind, kSampleKindPicture);
    // Sample times are the packets' times. AVI carries none of its own for XSUB (the times
    // live in the payload, which the pipeline does not read), so they are not checked there.
    const bool packet_times = c.container != Container::Avi;
    if (packet_times) {
        EXPECT_EQ(first.start, 1000 * kTicksPerMs);
    }
    EXPECT_EQ(first.width, 120);
    EXPECT_EQ(first.height, 40);
    EXPECT_EQ(first.linesize[0], 120);
    EXPECT_EQ(first.linesize[1], 60);
    EXPECT_EQ(first.linesize[2], 60);
    ExpectColourAt(first, 100 - 20 + 10, 50 - 50 + 10, kRed, c.codec);
    ExpectColourAt(first, 20 - 20 + 4, 80 - 50 + 4, kGreen, c.codec);
    ExpectTransparentAt(first, 2, 2, c.separate_rects);     // left of red, above green
    ExpectTransparentAt(first, 118, 38, c.separate_rects);  // right of green, below red
    if (c.separate_rects) {
        // Nothing outside the two blocks is painted: not the pixels right of a block, not the
        // start of the next line (where a scaler's overrun would land).
        auto inside = [](int x, int y, int bx, int by, int bw, int bh) {
            return x >= bx && x < bx + bw && y >= by && y < by + bh;
        };
        int painted = 0;
        for (int y = 0; y < first.height; ++y) {
            for (int x = 0; x < first.width; ++x) {
                if (inside(x, y, 80, 0, 40, 20) || inside(x, y, 0, 30, 30, 10)) continue;
                if (first.A(x, y) != 0 || first.Y(x, y) != 16) ++painted;
            }
        }
        EXPECT_EQ(painted, 0);
    }

    const qtest::Sample& second = got[1];
    if (packet_times) {
        EXPECT_EQ(second.start, 4000 * kTicksPerMs);
    }
    EXPECT_EQ(second.width, 16);
    EXPECT_EQ(second.height, 8);
    EXPECT_EQ(second.size_out, static_cast<uint32_t>(16 * 8 * 2.5 + 512));
    ExpectColourAt(second, 8, 4, kBlue, c.codec);

    StreamInfo* info = Api().getstreaminfo_api(inst.handle(), 0);
    EXPECT_EQ(info->sample_kind, kSampleKindPicture);
    EXPECT_EQ(info->picture_width, 16);
    EXPECT_EQ(info->picture_height, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, PictureCodecs,
    ::testing::Values(CodecCase{"pgs", Container::Matroska, Codec::Pgs, "pgs.mkv", true},
                      CodecCase{"dvdsub", Container::Matroska, Codec::DvdSub, "dvd.mkv", false},
                      CodecCase{"dvbsub", Container::MpegTs, Codec::DvbSub, "dvb.ts", true},
                      CodecCase{"xsub", Container::Avi, Codec::XSub, "xsub.avi", false}),
    [](const ::testing::TestParamInfo<CodecCase>& param_info) { return std::string(param_info.param.name); });

TEST(PicturePipeline, LaterRectanglesOverwriteEarlierOnes) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.codec = Codec::Pgs;
    media.events = {{1000, 2000, "", {{0, 0, 40, 40, kRed}, {20, 20, 40, 40, kBlue}}}};
    auto w = fixtures::Write(media, dir.file("overlap.mkv"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    qtest::Sample s = qtest::Fetch(inst.handle(), inst.stream_id());
    EXPECT_EQ(s.width, 60);
    EXPECT_EQ(s.height, 60);
    ExpectColourAt(s, 10, 10, kRed, Codec::Pgs);
    ExpectColourAt(s, 30, 30, kBlue, Codec::Pgs);
    ExpectTransparentAt(s, 50, 10, true);
}

TEST(PicturePipeline, StreamAnnouncementPerCodec) {
    struct Row {
        const char* name;
        Container container;
        Codec codec;
        const char* file;
        uint32_t fourcc;
    };
    const Row rows[] = {
        {"pgs", Container::Matroska, Codec::Pgs, "a.mkv", 0x73677068},   // "hpgs"
        {"dvd", Container::Matroska, Codec::DvdSub, "b.mkv", 0x62736276}, // "vbsb"
        {"dvb", Container::MpegTs, Codec::DvbSub, "c.ts", 0x20627664},    // "dvb "
        {"xsub", Container::Avi, Codec::XSub, "d.avi", 0x62757378},       // "xsub"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qtest::ScratchDir dir;
        fixtures::MediaSpec media;
        media.container = row.container;
        media.codec = row.codec;
        media.layout = row.container == Container::MpegTs ? "vs" : "s";
        media.events = {{1000, 2000, "", {{10, 10, 8, 8, kRed}}}};
        auto w = fixtures::Write(media, dir.file(row.file));
        qtest::LogCapture log;
        qtest::Instance inst(w.path);
        ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1) << log.dump();
        StreamInfo* info = Api().getstreaminfo_api(inst.handle(), 0);
        EXPECT_EQ(info->fourcc, row.fourcc);
        EXPECT_EQ(info->sample_kind, kSampleKindPicture);
        // Picture streams settle no character set.
        EXPECT_FALSE(log.has(L"[Quobix]Start api DetectTextCharEnc:%ls \n"));
        EXPECT_FALSE(log.has(L"[Quobix]Start api use user input charenc =%ls \n"));
    }
}

TEST(PicturePipeline, CopyingDeliveryCarriesDimensionsAndTimes) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.codec = Codec::Pgs;
    media.events = {{1500, 2000, "", {{10, 20, 5, 3, kRed}}}};
    auto w = fixtures::Write(media, dir.file("p.mkv"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    MEDIA_FRAME host{};
    host.kind_aux = 77;
    host.duration = 1234;
    host.linesize[0] = 99;
    ASSERT_EQ(Api().demuxer_get_sample_api(inst.handle(), &host, inst.stream_id()), 1);
    EXPECT_EQ(host.kind, kSampleKindPicture);
    EXPECT_EQ(host.plane_count_aux, 2);
    EXPECT_EQ(host.width, 5);
    EXPECT_EQ(host.height, 3);
    EXPECT_EQ(host.display_width, 5);
    EXPECT_EQ(host.display_height, 3);
    EXPECT_EQ(host.timestamp, 1500 * kTicksPerMs);
    EXPECT_EQ(host.timestamp_copy, 1500 * kTicksPerMs);
    EXPECT_EQ(host.kind_aux, 77);       // not written
    EXPECT_EQ(host.duration, 1234);     // not copied
    EXPECT_EQ(host.linesize[0], 99);    // not copied
}

} // namespace
