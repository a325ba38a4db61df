// Reading packets of the selected stream, forwarding to a time, rewinding, and resolving the
// target a seek left pending.
#include "pipeline.h"

#include <cstring>
#include <deque>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int64_t kTicksPerSecond = 10000000; // 100-ns ticks
constexpr int64_t kMicrosPerSecond = 1000000; // AV_TIME_BASE
constexpr int64_t kWindowMicros = 10 * kMicrosPerSecond;

AVStream* selected_stream(demux_plugin_s* inst) {
    return inst->format_ctx->streams[inst->sub_stream_index];
}

// Ticks (100 ns) to a stream's own time base.
int64_t ticks_to_stream(int64_t ticks, AVRational tb) {
    return av_rescale(ticks, tb.den, static_cast<int64_t>(tb.num) * kTicksPerSecond);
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
    av_seek_frame(inst->format_ctx, -1, inst->pending_seek / 10, AVSEEK_FLAG_BACKWARD);
    discard_unserved_streams(inst);
}

int resolve_with_packet(demux_plugin_s* inst, AVPacket* pkt, int64_t target, int64_t window) {
    if (pkt->dts + window >= target) {
        if (pkt->dts >= target) return 1;
        av_packet_unref(pkt);
        return ForwardToSeekTime(inst, target, pkt);
    }
    av_packet_unref(pkt);
    seek_by_video_stream(inst);
    return ForwardToSeekTime(inst, target, pkt);
}

} // namespace

struct PacketQueue {
    std::deque<AVPacket*> packets;
};

bool read_ahead_push(demux_plugin_s* inst, AVPacket* pkt) {
    if (!inst->read_ahead) inst->read_ahead = new (std::nothrow) PacketQueue;
    AVPacket* held = inst->read_ahead ? av_packet_alloc() : nullptr;
    if (!held) return false;
    try {
        inst->read_ahead->packets.push_back(held);
    } catch (const std::bad_alloc&) {
        av_packet_free(&held);
        return false;
    }
    av_packet_move_ref(held, pkt);
    return true;
}

void read_ahead_clear(demux_plugin_s* inst) {
    if (!inst->read_ahead) return;
    for (AVPacket* held : inst->read_ahead->packets) av_packet_free(&held);
    delete inst->read_ahead;
    inst->read_ahead = nullptr;
}

int64_t host_axis_start_us(const AVFormatContext* fmt) {
    if (std::strcmp(fmt->iformat->name, "mpegts") != 0 || fmt->start_time == AV_NOPTS_VALUE) return 0;
    return fmt->start_time;
}

int GetSubtileFrame(demux_plugin_s* inst, AVPacket* pkt) {
    if (inst->read_ahead && !inst->read_ahead->packets.empty()) {
        AVPacket* held = inst->read_ahead->packets.front();
        inst->read_ahead->packets.pop_front();
        av_packet_move_ref(pkt, held);
        av_packet_free(&held);
        if (inst->read_ahead->packets.empty()) read_ahead_clear(inst);
        return 1;
    }
    while (av_read_frame(inst->format_ctx, pkt) >= 0) {
        if (pkt->stream_index == inst->sub_stream_index) return 1;
        av_packet_unref(pkt);
    }
    return 0;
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
    av_seek_frame(fmt, inst->sub_stream_index, 0, AVSEEK_FLAG_BACKWARD);
    // FFmpeg 5.1 names the Matroska demuxer "matroska,webm". Moving its I/O underneath it would
    // desynchronise the demuxer, so only other formats are also moved to the first index entry.
    if (std::strcmp(fmt->iformat->name, "matroska,webm") == 0) return;
    AVStream* st = selected_stream(inst);
    if (avformat_index_get_entries_count(st) > 0) {
        avio_seek(fmt->pb, avformat_index_get_entry(st, 0)->pos, SEEK_SET);
    }
}

int resolve_pending_seek(demux_plugin_s* inst, AVPacket* pkt) {
    if (inst->pending_seek == kNoPendingSeek) return 0;
    const AVRational tb = selected_stream(inst)->time_base;
    const int64_t window =
        av_rescale(kWindowMicros, tb.den, static_cast<int64_t>(tb.num) * kMicrosPerSecond);
    const int64_t target = ticks_to_stream(inst->pending_seek, tb);

    int in_hand = GetSubtileFrame(inst, pkt);
    if (!in_hand) {
        seek_by_default_stream(inst);
        in_hand = GetSubtileFrame(inst, pkt);
    }
    if (in_hand) in_hand = resolve_with_packet(inst, pkt, target, window);
    inst->pending_seek = kNoPendingSeek;
    return in_hand;
}
