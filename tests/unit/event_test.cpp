// SPDX-License-Identifier: LGPL-2.1-or-later
// Our event record: what an FFmpeg decoder's AVSubtitle becomes (lines, bitmaps, times and the
// kinds of end), and what samples are built from it (text lines, palette rectangles and a
// composed picture alike).
#include "event.h"
#include "record.h"
#include "sample.h"
#include "subtitle_event.h"
#include "text.h"
#include "ticks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};

// A zero-filled record, as creation leaves it, with a decoder context of codec id (the field
// skipping and the kinds of end read it) and room for one sample.
struct Record {
    std::unique_ptr<demux_plugin_s> inst{new demux_plugin_s()};
    std::unique_ptr<AVCodecContext, CodecContextFree> decoder;

    explicit Record(AVCodecID id) : decoder(avcodec_alloc_context3(avcodec_find_decoder(id))) {
        inst->codec_ctx = decoder.get();
        inst->ass_field_count = kDecodedLineFields;
        inst->cur_frame = static_cast<MEDIA_FRAME*>(std::calloc(1, sizeof(MEDIA_FRAME)));
    }
    ~Record() {
        std::free(inst->cur_frame);
        std::free(inst->sample_buf);
        release_picture_scaler(inst.get());
    }
};

AVSubtitleRect* AddRect(AVSubtitle* sub, AVSubtitleType type) {
    sub->rects = static_cast<AVSubtitleRect**>(av_realloc(sub->rects, (sub->num_rects + 1) * sizeof(AVSubtitleRect*)));
    AVSubtitleRect* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = type;
    sub->rects[sub->num_rects++] = rect;
    return rect;
}

void AddAssLine(AVSubtitle* sub, const char* line) { AddRect(sub, SUBTITLE_ASS)->ass = av_strdup(line); }

// A w x h rectangle at (x, y) of palette entry index, of four.

AVSubtitleRect* AddBitmap(AVSubtitle* sub, int x, int y, int w, int h, const uint32_t (&palette)[4], uint8_t index = 1) {
    AVSubtitleRect* rect = AddRect(sub, SUBTITLE_BITMAP);
    rect->x = x;
    rect->y = y;
    rect->w = w;
    rect->h = h;
    rect->linesize[0] = w;
    rect->data[0] = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(w * h)));
    std::memset(rect->data[0], index, static_cast<size_t>(w * h));
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    std::memcpy(rect->data[1], palette, sizeof palette);
    return rect;
}

std::vector<std::string> LinesOf(const TimedEvent& e) {
    std::vector<std::string> lines;
    for (const char* line = event_next_line(e, nullptr); line; line = event_next_line(e, line)) lines.push_back(line);
    return lines;
}

constexpr AVRational kMs = {1, 1000};

TEST(EventFromSubtitle, TextLinesAreTheirTextFieldsStrippedOfMarkup) {
    Record rec(AV_CODEC_ID_SUBRIP);
    AVSubtitle sub{};
    AddAssLine(&sub, "0,0,Default,,0,0,0,,Hello, <i>world</i> &amp; {\\i1}you{\\i0}");
    AddAssLine(&sub, "1,0,Default,,0,0,0,,<b></b>");   // markup only: an empty line, kept
    AddAssLine(&sub, "2,0,Default,,0,0,0,");            // no text field: left out
    AddAssLine(&sub, "3,0,Default,,0,0,0,,second\\Nline");
    PacketTimes times;
    times.pts = 1500;
    times.duration = 2000;
    TimedEvent e;
    ASSERT_TRUE(event_from_subtitle(rec.inst.get(), &sub, times, kMs, &e));
    EXPECT_EQ(sub.rects, nullptr); // freed
    EXPECT_EQ(e.kind, EventKind::Text);
    EXPECT_EQ(LinesOf(e), (std::vector<std::string>{"Hello, world & {\\i1}you{\\i0}", "", "second\\Nline"}));
    EXPECT_EQ(e.start_ticks, 1500 * kTicksPerMs);
    EXPECT_EQ(e.end, EventEnd::Given);
    EXPECT_EQ(e.duration_ticks, 2000 * kTicksPerMs);

    uint32_t size = 0;
    ASSERT_EQ(build_text_sample(rec.inst.get(), e, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.inst->cur_frame->data[0])),
              "Hello, world & {\\i1}you{\\i0}\\n\\nsecond\\Nline\\n");
    EXPECT_EQ(size, static_cast<uint32_t>(rec.inst->cur_frame->text_size + 512));
    event_free(&e);

    // An event of no line shows as "...".
    ASSERT_EQ(build_text_sample(rec.inst.get(), e, &size), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.inst->cur_frame->data[0]), "...");
}

// Where an event starts and how it ends, from the packet's times and the decoder's.
TEST(EventFromSubtitle, TimesAndKindsOfEnd) {
    const uint32_t palette[4] = {0xFF000000u, 0xFFFFFFFFu, 0x80FF0000u, 0x00000000u};
    enum Shape { Text, Bitmap, Clear };
    struct Row {
        const char* name;
        AVCodecID codec;
        Shape shape;
        int64_t pts, dts, duration; // ms; AV_NOPTS_VALUE for none
        int64_t event_pts_us;
        uint32_t end_display_ms;
        int64_t start_ms;
        EventEnd end;
        int64_t end_ms; // duration (Given) or limit (NextEvent; -1 none)
    };
    const int64_t none = AV_NOPTS_VALUE;
    const Row rows[] = {
        {"text with a duration", AV_CODEC_ID_SUBRIP, Text, 1000, 900, 500, none, 0, 1000, EventEnd::Given, 500},
        {"text without one keeps the previous", AV_CODEC_ID_SUBRIP, Text, 1000, 900, 0, none, 0, 1000, EventEnd::Unknown, 0},
        {"no packet pts: the event's own", AV_CODEC_ID_SUBRIP, Text, none, 900, 0, 2000000, 0, 2000, EventEnd::Unknown, 0},
        {"no pts at all: the dts", AV_CODEC_ID_SUBRIP, Text, none, 900, 0, none, 0, 900, EventEnd::Unknown, 0},
        {"teletext lasts until the next page", AV_CODEC_ID_DVB_TELETEXT, Text, 1000, none, 0, none, 0, 1000, EventEnd::NextEvent, -1},
        {"a picture with a duration", AV_CODEC_ID_DVB_SUBTITLE, Bitmap, 1000, none, 3000, none, 0, 1000, EventEnd::Given, 3000},
        {"a picture until the next, or its time-out", AV_CODEC_ID_DVB_SUBTITLE, Bitmap, 1000, none, 0, none, 4000, 1000, EventEnd::NextEvent, 4000},
        {"PGS: never", AV_CODEC_ID_HDMV_PGS_SUBTITLE, Bitmap, 1000, none, 0, none, 0xFFFFFFFFu, 1000, EventEnd::NextEvent, -1},
        {"a clear", AV_CODEC_ID_HDMV_PGS_SUBTITLE, Clear, 7000, none, 0, none, 0, 7000, EventEnd::Unknown, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Record rec(row.codec);
        AVSubtitle sub{};
        sub.pts = row.event_pts_us;
        sub.end_display_time = row.end_display_ms;
        uint8_t* indices = nullptr;
        if (row.shape == Text) AddAssLine(&sub, "0,0,Default,,0,0,0,,x");
        if (row.shape == Bitmap) indices = AddBitmap(&sub, 4, 2, 8, 6, palette)->data[0];
        PacketTimes times{row.pts, row.dts, row.duration};
        TimedEvent e;
        ASSERT_TRUE(event_from_subtitle(rec.inst.get(), &sub, times, kMs, &e));
        EXPECT_EQ(e.kind, row.shape == Text ? EventKind::Text : row.shape == Bitmap ? EventKind::Picture : EventKind::Clear);
        EXPECT_EQ(e.start_ticks, row.start_ms * kTicksPerMs);
        EXPECT_EQ(e.untimed, row.pts == none);
        EXPECT_EQ(e.end, row.end);
        if (row.end == EventEnd::Given) {
            EXPECT_EQ(e.duration_ticks, row.end_ms * kTicksPerMs);
        }
        if (row.end == EventEnd::NextEvent) {
            EXPECT_EQ(e.limit_ticks, row.end_ms < 0 ? kEventNoTime : row.end_ms * kTicksPerMs);
        }
        if (row.shape == Bitmap) {
            // The decoder's bitmap changes hands, not bytes.
            ASSERT_EQ(e.rect_count, 1);
            EXPECT_EQ(e.rects[0].indices, indices);
            EXPECT_EQ(e.rects[0].palette[2], palette[2]);
            EXPECT_EQ((std::vector<int32_t>{e.rects[0].x, e.rects[0].y, e.rects[0].w, e.rects[0].h, e.rects[0].stride}),
                      (std::vector<int32_t>{4, 2, 8, 6, 8}));
        }
        event_free(&e);
    }
}

// One picture as palette rectangles (two, side by side, of one colour) and as the same pixels
// composed in RGBA, or already in YUVA: the samples agree.
TEST(EventPictures, RectanglesAndAComposedPictureGiveTheSameSample) {
    const uint32_t palette[4] = {0xFF102030u, 0xFFF0E0D0u, 0xFFC02010u, 0x00000000u};
    Record rec(AV_CODEC_ID_DVB_SUBTITLE);
    AVSubtitle sub{};
    AddBitmap(&sub, 10, 20, 16, 8, palette, 2);
    AddBitmap(&sub, 26, 20, 16, 8, palette, 2);
    PacketTimes times;
    times.pts = 0;
    TimedEvent rects;
    ASSERT_TRUE(event_from_subtitle(rec.inst.get(), &sub, times, kMs, &rects));
    uint32_t size = 0;
    ASSERT_EQ(build_picture_sample(rec.inst.get(), rects, &size), 1);
    const MEDIA_FRAME frame = *rec.inst->cur_frame;
    ASSERT_EQ(frame.width, 32);
    ASSERT_EQ(frame.height, 8);
    const size_t luma = 32 * 8, chroma = 16 * 4;
    const std::vector<uint8_t> from_rects(rec.inst->sample_buf, rec.inst->sample_buf + 2 * (luma + chroma));

    // The same pixels in RGBA: the palette's 0xAARRGGBB in memory order R, G, B, A.
    TimedEvent rgba{};
    rgba.kind = EventKind::Picture;
    rgba.composed = static_cast<ComposedPicture*>(std::calloc(1, sizeof(ComposedPicture)));
    ComposedPicture& c = *rgba.composed;
    c = {10, 20, 32, 8, PixelLayout::Rgba, {}, {32 * 4}, static_cast<uint8_t*>(av_malloc(32 * 8 * 4))};
    c.planes[0] = c.buffer;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint32_t argb = palette[2];
            uint8_t* px = c.buffer + (y * 32 + x) * 4;
            px[0] = static_cast<uint8_t>(argb >> 16);
            px[1] = static_cast<uint8_t>(argb >> 8);
            px[2] = static_cast<uint8_t>(argb);
            px[3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    ASSERT_EQ(build_picture_sample(rec.inst.get(), rgba, &size), 1);
    EXPECT_EQ(rec.inst->cur_frame->width, 32);
    EXPECT_EQ(rec.inst->stream_info.picture_height, 8);
    const std::vector<uint8_t> from_rgba(rec.inst->sample_buf, rec.inst->sample_buf + 2 * (luma + chroma));
    // libswscale's PAL8 path converts the palette to YUV with a coarser table than its RGBA
    // path: saturated colours' chroma comes out a few steps apart.
    for (size_t i = 0; i < from_rects.size(); ++i) {
        const bool is_chroma = i >= luma && i < luma + 2 * chroma;
        ASSERT_NEAR(from_rgba[i], from_rects[i], is_chroma ? 6 : 2) << "byte " << i;
    }

    // Composed in YUVA already: copied as it is.
    TimedEvent yuva{};
    yuva.kind = EventKind::Picture;
    yuva.composed = static_cast<ComposedPicture*>(std::calloc(1, sizeof(ComposedPicture)));
    ComposedPicture& y = *yuva.composed;
    y = {0, 0, 32, 8, PixelLayout::Yuva420, {}, {32, 16, 16, 32}, static_cast<uint8_t*>(av_malloc(from_rects.size()))};
    std::memcpy(y.buffer, from_rects.data(), from_rects.size());
    y.planes[0] = y.buffer;
    y.planes[1] = y.buffer + luma;
    y.planes[2] = y.buffer + luma + chroma;
    y.planes[3] = y.buffer + luma + 2 * chroma;
    ASSERT_EQ(build_picture_sample(rec.inst.get(), yuva, &size), 1);
    EXPECT_EQ(std::vector<uint8_t>(rec.inst->sample_buf, rec.inst->sample_buf + from_rects.size()), from_rects);
    EXPECT_EQ(size, static_cast<uint32_t>(luma * 2.5 + 512));

    // Neither: an empty picture.
    TimedEvent empty{};
    empty.kind = EventKind::Picture;
    EXPECT_EQ(build_picture_sample(rec.inst.get(), empty, &size), 0);
    event_free(&rects);
    event_free(&rgba);
    event_free(&yuva);
}

} // namespace
