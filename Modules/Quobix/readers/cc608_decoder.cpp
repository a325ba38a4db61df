// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening, timing and draining FFmpeg's EIA-608 decoder.
#include "cc608_decoder.h"
#include "reader.h"
#include "subtitle_event.h"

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
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "data_field", 0, 0);
    const bool opened = open_text_decoder(inst, AV_CODEC_ID_EIA_608, tb, &options);
    av_dict_free(&options);
    return opened;
}

namespace {

// The caption's own start and length (the decoder's, in place of the times of the packet that
// completed it, which are the caption's end).
void time_cc608_event(const AVSubtitle& sub, AVRational tb, int64_t earliest, PacketTimes* t) {
    if (sub.pts == AV_NOPTS_VALUE) return; // the packet's times are all there is
    t->pts = av_rescale_q(sub.pts, AV_TIME_BASE_Q, tb);
    t->dts = t->pts;
    t->duration = 0;
    if (sub.end_display_time != 0 && sub.end_display_time != kUntilNextEvent) {
        // The end from the start in microseconds, so that the length is not rounded twice.
        const int64_t end_us = sub.pts + av_rescale_q(sub.end_display_time, kMsBase, AV_TIME_BASE_Q);
        t->duration = av_rescale_q(end_us, AV_TIME_BASE_Q, tb) - t->pts;
    }
    if (earliest == AV_NOPTS_VALUE || t->pts >= earliest) return;
    // A start before anything the decoder was given: the caption shows from the stream's start.
    const int64_t end = t->pts + t->duration;
    t->duration = t->duration > 0 && end > earliest ? end - earliest : 0;
    t->pts = t->dts = earliest;
}

} // namespace

bool feed_cc608_decoder(demux_plugin_s* inst, const AVPacket* pkt, AVRational tb, int64_t earliest, EventQueue* out) {
    // The slot comes first: a caption decoded without room to keep it would be lost.
    if (!event_queue_reserve(out, 1)) return false;
    AVSubtitle sub;
    switch (decode_subtitle(inst->codec_ctx, pkt, &sub)) {
    case SubtitleDecode::Failed: return false; // it refuses nothing but for want of memory
    case SubtitleDecode::Nothing: return true;
    case SubtitleDecode::Got: break;
    }
    PacketTimes times = packet_times_of(pkt);
    time_cc608_event(sub, tb, earliest, &times);
    return push_subtitle_event(inst, &sub, times, tb, out);
}

bool drain_cc608_decoder(demux_plugin_s* inst, int64_t stream_end, AVRational tb, int64_t earliest, EventQueue* out) {
    AVCodecContext* ctx = inst->codec_ctx;
    AVPacket* empty = ctx ? av_packet_alloc() : nullptr;
    if (!empty) return true;
    if (!event_queue_reserve(out, 1)) {
        av_packet_free(&empty);
        return false;
    }
    empty->pts = stream_end;
    AVSubtitle sub;
    const SubtitleDecode got = decode_subtitle(ctx, empty, &sub);
    av_packet_free(&empty);
    if (got != SubtitleDecode::Got) return true;
    PacketTimes times;
    time_cc608_event(sub, tb, earliest, &times);
    // The length the decoder gives a caption it never saw erased is that of the screen before
    // it. The caption shows until the stream ends; where that is not known, it has no length of
    // its own (the rule for text without a duration applies).
    times.duration = 0;
    if (stream_end != AV_NOPTS_VALUE && times.pts != AV_NOPTS_VALUE && stream_end > times.pts) {
        times.duration = stream_end - times.pts;
    }
    return push_subtitle_event(inst, &sub, times, tb, out);
}
