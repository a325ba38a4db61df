// SPDX-License-Identifier: LGPL-2.1-or-later
// Repositioning a running instance: the seek operation, and the re-read a stream change needs.
#include "decode.h"
#include "format_traits.h"
#include "pipeline.h"
#include "reader.h"
#include "ticks.h"

#include "HostApi/VelkLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A host time (100-ns ticks) in the selected stream's ticks; targets round toward zero to
// microseconds first.
int64_t host_ticks_to_stream(const demux_plugin_s* inst, int64_t ticks) {
    const int64_t micros = ticks_to_micros(ticks) + host_axis_start_us(inst);
    return micros_to_stream(micros, inst->format_ctx->streams[inst->sub_stream_index]->time_base);
}

// The backward seek by the selected stream; the flags of the call that succeeded, or -1.
int seek_selected_stream(demux_plugin_s* inst, int64_t stream_ts) {
    AVFormatContext* fmt = inst->format_ctx;
    if (av_seek_frame(fmt, inst->sub_stream_index, stream_ts, AVSEEK_FLAG_BACKWARD) >= 0) return AVSEEK_FLAG_BACKWARD;
    // Nothing at or before the target (a target before the first cue of a subtitle file): the
    // demuxer stays where it was, at the end after a full read, and every cue would be lost.
    // Resume at the first packet after the target instead.
    return av_seek_frame(fmt, inst->sub_stream_index, stream_ts, 0) >= 0 ? 0 : -1;
}

// FFmpeg's .sup demuxer hands each segment of a display set over as a packet of its own, all with
// the set's time, and its index keeps one entry per time: the entry is the set's last segment,
// and a seek by it would hand the decoder that segment alone, so the picture sought never shows.
// The set before ends at the entry before: resume right after that segment (at the start of the
// data for the first set), so the whole set is read again.
void resume_at_display_set(demux_plugin_s* inst, int64_t stream_ts, int landed_flags) {
    AVFormatContext* fmt = inst->format_ctx;
    AVStream* st = fmt->streams[inst->sub_stream_index];
    const int entry = av_index_search_timestamp(st, stream_ts, landed_flags);
    if (entry < 0) return;
    const int64_t previous_end = entry > 0 ? avformat_index_get_entry(st, entry - 1)->pos : 0;
    if (av_seek_frame(fmt, inst->sub_stream_index, previous_end, AVSEEK_FLAG_BYTE) < 0 || entry == 0) return;
    if (!inst->packet) inst->packet = av_packet_alloc();
    AVPacket* pkt = inst->packet;
    if (!pkt || !GetSubtileFrame(inst, pkt)) return;
    // Anything else than that segment is the set's own: keep it for the detection.
    if (pkt->pos != previous_end && packet_queue_push(&inst->read_ahead, pkt)) return;
    av_packet_unref(pkt);
}

} // namespace

bool reread_from_current_sample(demux_plugin_s* inst) {
    if (!inst->format_traits->stream_change_rereads || !inst->cur_frame) return false;
    const int64_t from = host_ticks_to_stream(inst, inst->cur_frame->timestamp);
    if (seek_selected_stream(inst, from) < 0) return true;
    if (!inst->packet) inst->packet = av_packet_alloc();
    AVPacket* pkt = inst->packet;
    if (!pkt) return true;
    while (GetSubtileFrame(inst, pkt)) {
        // Packets earlier than the current sample were delivered in their time, or belong to
        // the past; an untimed one cannot be placed, so it is kept.
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (t == AV_NOPTS_VALUE || t >= from) {
            if (!packet_queue_push(&inst->read_ahead, pkt)) av_packet_unref(pkt);
            return true;
        }
        av_packet_unref(pkt);
    }
    return true;
}

void resume_at_current_sample(demux_plugin_s* inst) {
    AVFormatContext* fmt = inst->format_ctx;
    if (!fmt || !inst->cur_frame) return;
    // The pending target is on the source's own axis, as the pending step reads it.
    const int64_t target_us = ticks_to_micros(inst->cur_frame->timestamp) + host_axis_start_us(inst);
    const int64_t stream_ts = micros_to_stream(target_us, fmt->streams[inst->sub_stream_index]->time_base);
    inst->pending_seek = target_us * kTicksPerMicro;
    seek_selected_stream(inst, stream_ts);
}

int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType, uint32_t) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    VelkLogEx(L"[Quobix]Seek %lf \n", ticks_to_seconds(target_ticks));
    if (!inst->serving) {
        VelkLogEx(L"[Quobix]Seek error \n");
        return -1;
    }

    const int64_t stream_ts = host_ticks_to_stream(inst, target_ticks);
    const int64_t preroll_us = inst->reader.seek_preroll_us;

    // Seeks land on the index entry before the target: the detection reads on to the target,
    // unless the reader needs what comes before it.
    inst->pending_seek = inst->format_traits->seek_target_pending && preroll_us == 0 ? target_ticks : kNoPendingSeek;
    drop_read_ahead(inst);
    // What the reader assembled before the seek must not join what comes after it.
    reader_flush(inst);
    reader_seek(inst, stream_ts);
    const int64_t preroll_start = target_ticks - preroll_us * kTicksPerMicro;
    const int64_t land_ts = preroll_us > 0 ? host_ticks_to_stream(inst, preroll_start > 0 ? preroll_start : 0) : stream_ts;
    const int landed_flags = seek_selected_stream(inst, land_ts);
    if (landed_flags >= 0 && inst->format_traits->index_names_last_segment) {
        resume_at_display_set(inst, stream_ts, landed_flags);
    }

    uint32_t size = 0;
    if (demuxer_detect_next_sample_api(h, nullptr, &size) == 1) {
        inst->eof = 0;
        VelkLogEx(L"[Quobix] seek ret %lf \n", ticks_to_seconds(inst->cur_frame->timestamp));
        return inst->cur_frame->timestamp;
    }
    VelkLogEx(L"[Quobix]Seek error \n");
    return -1;
}
