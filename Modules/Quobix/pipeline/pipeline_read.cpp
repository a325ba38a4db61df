// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading packets of the selected stream, forwarding to a time, rewinding, and resolving the
// target a seek left pending.
#include "format_traits.h"
#include "pipeline.h"
#include "subtitle_event.h"
#include "ticks.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int64_t kWindowMicros = 10 * kMicrosPerSecond;

AVStream* selected_stream(demux_plugin_s* inst) {
    return inst->format_ctx->streams[inst->sub_stream_index];
}

// The packet found right after the seek is more than a window before the target: the backward
// seek landed far too early (sparse index). Move closer by the video stream's index, whose
// keyframes are dense, before reading forward. The video stream is read for this one seek:
// where its index is incomplete (Matroska without Cues) FFmpeg completes it by reading, and it
// indexes no block of a stream it discards.
void seek_by_video_stream(demux_plugin_s* inst) {
    if (inst->video_stream_index < 0) return;
    AVStream* video = inst->format_ctx->streams[inst->video_stream_index];
    read_stream(inst, inst->video_stream_index);
    av_seek_frame(inst->format_ctx, inst->video_stream_index,
                  ticks_to_stream(inst->pending_seek, video->time_base), AVSEEK_FLAG_BACKWARD);
    discard_unserved_streams(inst);
}

// Nothing of the stream after the first seek: try once more by the default stream, whose
// timestamps av_seek_frame takes in AV_TIME_BASE units. FFmpeg ranks every stream it does not
// discard above any it does when it picks that stream, so all of them are read for this seek.
void seek_by_default_stream(demux_plugin_s* inst) {
    read_every_stream(inst);
    av_seek_frame(inst->format_ctx, -1, ticks_to_micros(inst->pending_seek), AVSEEK_FLAG_BACKWARD);
    discard_unserved_streams(inst);
}

// Whether a packet read before the target may still show there. A packet without a duration
// shows until a later one replaces it; one with a duration shows for it, or for the two seconds
// a short sample is lengthened to; one that ends right at the target (which is rounded to the
// stream's ticks) may still. The detection decides exactly, once the sample is made.
bool may_show_at(const AVPacket* pkt, int64_t target, AVRational tb) {
    if (pkt->duration <= 0) return true;
    const int64_t longest_short = micros_to_stream(kShortSampleMicros, tb);
    const int64_t shown = pkt->duration > longest_short ? pkt->duration : micros_to_stream(kLengthenedSampleMicros, tb);
    return shown >= target - packet_time(pkt);
}

// Reads the source on to the next packet of the selected stream, past the read-ahead.
bool read_source_packet(demux_plugin_s* inst, AVPacket* pkt) {
    if (!inst->format_ctx) return false; // a cue list has no packets
    while (av_read_frame(inst->format_ctx, pkt) >= 0) {
        if (pkt->stream_index == inst->sub_stream_index) return true;
        av_packet_unref(pkt);
    }
    return false;
}

// Reads on from pkt (in hand) until what may still show at target is in the read-ahead (empty
// when a seek is pending: the landing dropped it), followed by nothing earlier: up to the first
// packet whose dts is at or after target, or the first before it that shows for a duration of
// its own, which nothing after it takes off the screen. A packet without a duration replaces
// what was kept before it; one that ended by the target is released, and so is an untimed one.
void keep_from_showing(demux_plugin_s* inst, int64_t target, AVPacket* pkt) {
    const AVRational tb = selected_stream(inst)->time_base;
    PacketQueue* kept = &inst->read_ahead;
    for (;;) {
        const bool reached = pkt->dts >= target; // AV_NOPTS_VALUE is INT64_MIN: earlier than any
        const bool timed = pkt->dts != AV_NOPTS_VALUE;
        if (!reached && timed && pkt->duration <= 0) packet_queue_clear(kept);
        const bool showing = !reached && timed && may_show_at(pkt, target, tb);
        const bool done = reached || (showing && pkt->duration > 0);
        // Should there be no room for a packet, the seek costs that packet.
        if (!(reached || showing) || !packet_queue_push(kept, pkt)) av_packet_unref(pkt);
        if (done || !read_source_packet(inst, pkt)) return;
    }
}

} // namespace

int64_t host_axis_start_us(const demux_plugin_s* inst) {
    const AVFormatContext* fmt = inst->format_ctx;
    if (!fmt || !inst->format_traits->axis_at_start_time || fmt->start_time == AV_NOPTS_VALUE) return 0;
    return fmt->start_time;
}

int GetSubtileFrame(demux_plugin_s* inst, AVPacket* pkt) {
    if (packet_queue_pop(&inst->read_ahead, pkt)) return 1;
    return read_source_packet(inst, pkt) ? 1 : 0;
}

int ForwardToSeekTime(demux_plugin_s* inst, int64_t target, AVPacket* pkt) {
    while (GetSubtileFrame(inst, pkt)) {
        // AV_NOPTS_VALUE is INT64_MIN: such a packet counts as earlier than any target.
        if (pkt->dts >= target) return 1;
        av_packet_unref(pkt);
    }
    return 0;
}

void SeekFile(demux_plugin_s* inst, int) {
    AVFormatContext* fmt = inst->format_ctx;
    if (!fmt) return;
    av_seek_frame(fmt, inst->sub_stream_index, 0, AVSEEK_FLAG_BACKWARD);
    if (!inst->format_traits->rewind_moves_io) return;
    AVStream* st = selected_stream(inst);
    if (avformat_index_get_entries_count(st) > 0) {
        avio_seek(fmt->pb, avformat_index_get_entry(st, 0)->pos, SEEK_SET);
    }
}

void resolve_pending_seek(demux_plugin_s* inst, AVPacket* pkt) {
    if (inst->pending_seek == kNoPendingSeek || !inst->format_ctx) return;
    const AVRational tb = selected_stream(inst)->time_base;
    const int64_t window = micros_to_stream(kWindowMicros, tb);
    const int64_t target = ticks_to_stream(inst->pending_seek, tb);

    int in_hand = GetSubtileFrame(inst, pkt);
    if (!in_hand) {
        seek_by_default_stream(inst);
        in_hand = GetSubtileFrame(inst, pkt);
    }
    if (in_hand && pkt->dts + window < target) {
        // More than a window before the target: move closer by the video stream first.
        av_packet_unref(pkt);
        seek_by_video_stream(inst);
        in_hand = GetSubtileFrame(inst, pkt);
    }
    if (in_hand) keep_from_showing(inst, target, pkt);
    inst->pending_seek = kNoPendingSeek;
}
