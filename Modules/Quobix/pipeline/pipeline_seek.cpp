// SPDX-License-Identifier: LGPL-2.1-or-later
// Repositioning a running instance: the landing every seek and stream change makes, and the
// seek operation.
#include "format_traits.h"
#include "pipeline.h"
#include "reader.h"
#include "ticks.h"

#include "HostApi/VelkLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A lengthened sample that shows at a target may have begun that long before it, whatever the
// packet the demuxer's backward seek finds for the target.
constexpr int64_t kLengtheningReachUs = kLengthenedSampleMicros;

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

void land_before(demux_plugin_s* inst, int64_t target_ticks) {
    drop_read_ahead(inst);
    // What the reader assembled before must not join what comes after.
    reader_flush(inst);
    inst->landing.active = 1;
    inst->landing.target = target_ticks;
    inst->pending_seek = kNoPendingSeek;
    inst->cue_end = INT64_MIN;
    // A cue list looks back for the cue still showing by itself.
    if (reader_seek(inst, target_ticks)) return;

    const int64_t stream_ts = host_ticks_to_stream(inst, target_ticks);
    const int64_t reader_us = reader_seek_preroll_us(inst);
    const int64_t format_us = inst->format_traits->seek_lookback_us;
    int64_t lookback_us = reader_us > format_us ? reader_us : format_us;

    // Seeks land on the index entry before the target: the detection reads on to the target,
    // keeping what still shows there, unless what comes before it is needed.
    const bool pending = inst->format_traits->seek_target_pending && lookback_us == 0;
    inst->pending_seek = pending ? target_ticks : kNoPendingSeek;
    if (!pending && lookback_us < kLengtheningReachUs) lookback_us = kLengtheningReachUs;
    int64_t land_ts = stream_ts;
    if (reader_us == kSeekFromStart) {
        land_ts = INT64_MIN;
    } else if (!pending) {
        const int64_t early = target_ticks - lookback_us * kTicksPerMicro;
        land_ts = host_ticks_to_stream(inst, early > 0 ? early : 0);
    }
    const int landed_flags = seek_selected_stream(inst, land_ts);
    if (landed_flags >= 0 && inst->format_traits->index_names_last_segment) {
        resume_at_display_set(inst, land_ts, landed_flags);
    }
}

int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType, uint32_t) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    VelkLogEx(L"[Quobix]Seek %lf \n", ticks_to_seconds(target_ticks));
    if (!inst->serving) {
        VelkLogEx(L"[Quobix]Seek error \n");
        return -1;
    }
    land_before(inst, target_ticks);

    uint32_t size = 0;
    if (demuxer_detect_next_sample_api(h, nullptr, &size) == 1) {
        inst->eof = 0;
        VelkLogEx(L"[Quobix] seek ret %lf \n", ticks_to_seconds(inst->cur_frame->timestamp));
        return inst->cur_frame->timestamp;
    }
    VelkLogEx(L"[Quobix]Seek error \n");
    return -1;
}
