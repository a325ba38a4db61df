// SPDX-License-Identifier: LGPL-2.1-or-later
// Picture samples: every palette rectangle of an event, converted from its palette to
// YUVA 4:2:0 and placed in one picture over the rectangles' bounding box; or an event's one
// composed picture, converted to YUVA 4:2:0 where it is RGBA.
#include "sample.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int64_t kPictureSlack = 1024;
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kNeutralChroma = 128;
constexpr uint8_t kTransparent = 0;

struct Box {
    int64_t left = 65536, top = 65536, right = 0, bottom = 0;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
};

// 64-bit arithmetic: rectangle fields come from the stream and may be anything.
Box bounding_box(const TimedEvent& event) {
    Box box;
    if (event.rect_count == 0 && event.composed) {
        const ComposedPicture& c = *event.composed;
        return {c.x, c.y, int64_t{c.x} + c.width, int64_t{c.y} + c.height};
    }
    for (int32_t i = 0; i < event.rect_count; ++i) {
        const PaletteRect* r = &event.rects[i];
        box.left = std::min<int64_t>(box.left, r->x);
        box.top = std::min<int64_t>(box.top, r->y);
        box.right = std::max<int64_t>(box.right, int64_t{r->x} + r->w);
        box.bottom = std::max<int64_t>(box.bottom, int64_t{r->y} + r->h);
    }
    return box;
}

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint8_t* a;
};

// libswscale writes whole SIMD blocks: up to 15 bytes past the width of every line (checked with
// 5.1). Scaled in place, a rectangle would paint over its right-hand neighbours and the start of
// the next line, so each one is scaled into lines with room to spare and copied in by its width.
constexpr int kScalerOverrun = 32;

int padded_stride(int width) { return (width + kScalerOverrun + 31) & ~31; }

void copy_lines(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int width,
                int lines) {
    for (int i = 0; i < lines; ++i) {
        std::memcpy(dst + static_cast<int64_t>(i) * dst_stride, src + static_cast<int64_t>(i) * src_stride,
                    static_cast<size_t>(width));
    }
}

// Scales w x h pixels of format from src into the planes at (dx, dy) of the box, through
// lines with room to spare. A failed set-up of the scaler leaves the planes as they were.
void draw_scaled(demux_plugin_s* inst, AVPixelFormat format, const uint8_t* const src[4], const int src_stride[4],
                 int rw, int rh, int64_t dx, int64_t dy, const Planes& planes, int w, int cw,
                 std::vector<uint8_t>& scratch) {
    // Rectangles of one size share a scaler: setting one up costs more than scaling a subtitle.
    inst->scaler.context = sws_getCachedContext(inst->scaler.context, rw, rh, format, rw, rh, AV_PIX_FMT_YUVA420P,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* scaler = inst->scaler.context;
    if (!scaler) return;
    // A chroma sample covers two luma columns and rows: an odd offset belongs to the sample that
    // starts one column/row earlier. Rounding up instead would shift the colour off its pixels
    // and let the last chroma column or row run past its plane into the next one.
    const int64_t cdx = dx / 2;
    const int64_t cdy = dy / 2;

    const int rect_cw = (rw + 1) / 2;
    const int rect_ch = (rh + 1) / 2;
    const int stride = padded_stride(rw);
    const int cstride = padded_stride(rect_cw);
    const size_t luma = static_cast<size_t>(stride) * rh;
    const size_t chroma = static_cast<size_t>(cstride) * rect_ch;
    scratch.resize(2 * luma + 2 * chroma);
    uint8_t* scaled[4] = {scratch.data(), scratch.data() + luma, scratch.data() + luma + chroma,
                          scratch.data() + luma + 2 * chroma};
    const int scaled_stride[4] = {stride, cstride, cstride, stride};
    sws_scale(scaler, src, src_stride, 0, rh, scaled, scaled_stride);

    copy_lines(scaled[0], stride, planes.y + dy * w + dx, w, rw, rh);
    copy_lines(scaled[1], cstride, planes.u + cdy * cw + cdx, cw, rect_cw, rect_ch);
    copy_lines(scaled[2], cstride, planes.v + cdy * cw + cdx, cw, rect_cw, rect_ch);
    copy_lines(scaled[3], stride, planes.a + dy * w + dx, w, rw, rh);
}

void draw_rect(demux_plugin_s* inst, const PaletteRect& r, const Box& box, const Planes& planes, int w, int cw,
               std::vector<uint8_t>& scratch) {
    const uint8_t* src[4] = {r.indices, reinterpret_cast<const uint8_t*>(r.palette), nullptr, nullptr};
    const int src_stride[4] = {r.stride, 0, 0, 0};
    draw_scaled(inst, AV_PIX_FMT_PAL8, src, src_stride, r.w, r.h, r.x - box.left, r.y - box.top, planes, w, cw,
                scratch);
}

// A composed picture fills the box: YUVA is copied, RGBA converted.
void draw_composed(demux_plugin_s* inst, const ComposedPicture& c, const Planes& planes, int w, int h, int cw,
                   std::vector<uint8_t>& scratch) {
    if (c.layout == PixelLayout::Rgba) {
        const uint8_t* src[4] = {c.planes[0], nullptr, nullptr, nullptr};
        const int src_stride[4] = {c.linesize[0], 0, 0, 0};
        return draw_scaled(inst, AV_PIX_FMT_RGBA, src, src_stride, w, h, 0, 0, planes, w, cw, scratch);
    }
    const int ch = (h + 1) / 2;
    copy_lines(c.planes[0], c.linesize[0], planes.y, w, w, h);
    copy_lines(c.planes[1], c.linesize[1], planes.u, cw, cw, ch);
    copy_lines(c.planes[2], c.linesize[2], planes.v, cw, cw, ch);
    copy_lines(c.planes[3], c.linesize[3], planes.a, w, w, h);
}

} // namespace

int build_picture_sample(demux_plugin_s* inst, const TimedEvent& event, uint32_t* size_out) {
    const Box box = bounding_box(event);
    const int64_t w = box.width();
    const int64_t h = box.height();
    if (w < 0 || h < 0) return 0;
    const int64_t cw = (w + 1) / 2;
    const int64_t ch = (h + 1) / 2;
    const int64_t luma = w * h;
    const int64_t chroma = cw * ch;
    const int64_t needed = (chroma + luma) * 2 + kPictureSlack;
    // Rectangles far apart (a few bytes of DVB can place regions 65535 pixels away) would make
    // a box of gigabytes: one larger than any canvas is refused like an empty one.
    if (w > INT32_MAX || h > INT32_MAX || luma > kMaxPicturePixels || needed > INT32_MAX) return 0;
    if (!reserve_sample_buf(inst, needed)) return -1;

    const int wi = static_cast<int>(w), hi = static_cast<int>(h);
    const int cwi = static_cast<int>(cw);
    StreamInfo& info = inst->stream_info;
    info.sample_kind = kSampleKindPicture;
    info.picture_width = wi;
    info.picture_height = hi;

    MEDIA_FRAME* frame = inst->cur_frame;
    frame->kind = kSampleKindPicture;
    frame->kind_aux = 1;
    frame->plane_count_aux = 2;
    frame->width = wi;
    frame->height = hi;
    frame->display_width = wi;
    frame->display_height = hi;
    frame->linesize[0] = wi;
    frame->linesize[1] = cwi;
    frame->linesize[2] = cwi;

    const Planes planes = {inst->sample_buf, inst->sample_buf + luma, inst->sample_buf + luma + chroma,
                           inst->sample_buf + luma + 2 * chroma};
    frame->data[0] = planes.y;
    frame->data[1] = planes.u;
    frame->data[2] = planes.v;
    frame->data[3] = planes.a;
    std::memset(planes.y, kBlackY, static_cast<size_t>(luma));
    std::memset(planes.u, kNeutralChroma, static_cast<size_t>(chroma));
    std::memset(planes.v, kNeutralChroma, static_cast<size_t>(chroma));
    std::memset(planes.a, kTransparent, static_cast<size_t>(luma));
    const int32_t planes_bytes = static_cast<int32_t>(2 * (luma + chroma));
    if (planes_bytes > inst->sample_buf_used) inst->sample_buf_used = planes_bytes;

    // Later rectangles overwrite earlier ones where they overlap, transparent pixels included.
    std::vector<uint8_t> scratch;
    for (int32_t i = 0; i < event.rect_count; ++i) draw_rect(inst, event.rects[i], box, planes, wi, cwi, scratch);
    if (event.rect_count == 0 && event.composed && wi > 0 && hi > 0) {
        draw_composed(inst, *event.composed, planes, wi, hi, cwi, scratch);
    }

    *size_out = static_cast<uint32_t>(static_cast<double>(static_cast<int32_t>(luma)) * 2.5 + 512.0);
    return 1;
}

void release_picture_scaler(demux_plugin_s* inst) {
    if (!inst->scaler.context) return;
    sws_freeContext(inst->scaler.context);
    inst->scaler.context = nullptr;
}
