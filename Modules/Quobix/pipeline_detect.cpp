// Sample detection: read packets of the selected stream, decode until an event comes out, and
// make it the current sample with its times.
#include "charset.h"
#include "ffmpeg_ptr.h"
#include "pipeline.h"
#include "sample.h"

#include "HostApi/VelkLog.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kTickBase = {1, 10000000};
constexpr int32_t kShortestShownTicks = 10000000; // one second
constexpr int32_t kLengthenedTicks = 20000000;    // two seconds

// a - b without overflow: packets without timestamps carry AV_NOPTS_VALUE (INT64_MIN).
int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? INT64_MIN : INT64_MAX;
    return r;
}

void set_times(demux_plugin_s* inst, int64_t pts, int64_t duration) {
    AVFormatContext* fmt = inst->format_ctx;
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    int64_t start = av_rescale_q(pts, tb, kTickBase);
    const int64_t axis_start_us = host_axis_start_us(fmt);
    if (axis_start_us != 0) start = saturating_sub(start, axis_start_us * 10);
    MEDIA_FRAME* frame = inst->cur_frame;
    frame->timestamp = start;
    frame->timestamp_copy = start;
    if (duration > 0) {
        frame->duration = static_cast<int32_t>(static_cast<uint32_t>(av_rescale_q(duration, tb, kTickBase)));
    }
    // Otherwise the previous sample's duration stands. Cues of a second or less get two.
    if (frame->duration <= kShortestShownTicks) frame->duration = kLengthenedTicks;
}

} // namespace

int32_t demuxer_detect_next_sample_api(DemuxHandle h, uint32_t*, uint32_t* size_out) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return -1;

    int in_hand = resolve_pending_seek(inst, pkt.get());
    SubtitleGuard event;
    int64_t pts = 0;
    int64_t duration = 0;
    for (;;) {
        if (!in_hand && !GetSubtileFrame(inst, pkt.get())) {
            VelkLogEx(L"[Quobix]Read frame eof ,errnum = %d \n", -1);
            inst->eof = 1;
            return -1;
        }
        pts = pkt->pts;
        duration = pkt->duration;
        if (event.got) { // an earlier packet completed an event without rectangles
            avsubtitle_free(&event.sub);
            event.got = 0;
        }
        AVPacket* to_decode = text_packet_for_decoder(inst, pkt.get());
        const int ret = avcodec_decode_subtitle2(inst->codec_ctx, &event.sub, &event.got, to_decode);
        av_packet_unref(pkt.get());
        if (ret < 0) {
            VelkLogEx(L"[Quobix] decode failed ,errnum = %d \n", -1);
            return -1;
        }
        in_hand = 0;
        if (event.sub.rects) break;
    }

    if (!inst->cur_frame) {
        inst->cur_frame = static_cast<MEDIA_FRAME*>(std::calloc(1, sizeof(MEDIA_FRAME)));
        if (!inst->cur_frame) return -1;
    }
    set_times(inst, pts, duration);

    // DVB and PGS clear the screen with events that have a rectangle array and no rectangle.
    if (event.sub.num_rects == 0) return 0;
    switch (event.sub.rects[0]->type) {
    case SUBTITLE_TEXT:
    case SUBTITLE_ASS:
        return build_text_sample(inst, event.sub, size_out);
    case SUBTITLE_BITMAP:
        return build_picture_sample(inst, event.sub, size_out);
    default:
        return 1; // only the times changed
    }
}
