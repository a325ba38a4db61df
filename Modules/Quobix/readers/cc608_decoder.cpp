// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening, timing and draining FFmpeg's EIA-608 decoder.
#include "cc608_decoder.h"

#include "HostApi/VelkLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kMsBase = {1, 1000};
// In buffered mode the decoder gives every event a length; this one stands for "until the next
// event" (its real-time mode).
constexpr uint32_t kUntilNextEvent = UINT32_MAX;

} // namespace

bool open_cc608_decoder(demux_plugin_s* inst, AVRational tb) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_EIA_608);
    if (!codec) {
        VelkLogEx(L"[Quobix]Start api find subtitle decoder error:codeid =%d", static_cast<int>(AV_CODEC_ID_EIA_608));
        return false;
    }
    inst->codec_ctx = avcodec_alloc_context3(codec);
    if (!inst->codec_ctx) {
        VelkLogEx(L"[Quobix]Start api alloc decoder error");
        return false;
    }
    inst->codec_ctx->pkt_timebase = tb;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "data_field", 0, 0);
    const int ret = avcodec_open2(inst->codec_ctx, codec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        VelkLogEx(L"[Quobix]Start api open decoder error");
        return false;
    }
    return true;
}

void time_cc608_event(Decoded* d, AVRational tb) {
    const AVSubtitle& sub = d->sub;
    if (sub.pts == AV_NOPTS_VALUE) return; // the packet's times are all there is
    d->pts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, tb);
    d->dts = d->pts;
    d->duration = 0;
    if (sub.end_display_time == 0 || sub.end_display_time == kUntilNextEvent) return;
    // The end from the start in microseconds, so that the length is not rounded twice.
    const int64_t end_us = sub.pts + av_rescale_q(sub.end_display_time, kMsBase, AV_TIME_BASE_Q);
    d->duration = av_rescale_q(end_us, AV_TIME_BASE_Q, tb) - d->pts;
}

bool drain_cc608_decoder(AVCodecContext* ctx, int64_t stream_end, AVRational tb, Decoded* d) {
    AVPacket* empty = ctx ? av_packet_alloc() : nullptr;
    if (!empty) return false;
    empty->pts = stream_end;
    *d = Decoded{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(ctx, &d->sub, &got, empty);
    av_packet_free(&empty);
    if (ret < 0 || !got) {
        if (got) avsubtitle_free(&d->sub);
        d->sub = AVSubtitle{};
        return false;
    }
    d->kind = Decoded::Kind::Event;
    time_cc608_event(d, tb);
    // The length the decoder gives a caption it never saw erased is that of the screen before
    // it. The caption shows until the stream ends; where that is not known, it has no length of
    // its own (the rule for text without a duration applies).
    d->duration = 0;
    if (stream_end != AV_NOPTS_VALUE && d->pts != AV_NOPTS_VALUE && stream_end > d->pts) d->duration = stream_end - d->pts;
    return true;
}
