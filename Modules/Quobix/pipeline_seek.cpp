// Repositioning a running instance: the seek operation, and the re-read a stream change needs.
#include "pipeline.h"

#include "HostApi/VelkLog.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr double kTicksPerSecond = 10000000.0;
constexpr int64_t kMicrosPerSecond = 1000000;

bool format_is(const AVFormatContext* fmt, const char* name) { return std::strcmp(fmt->iformat->name, name) == 0; }

// A host time (100-ns ticks) in the selected stream's ticks; targets round toward zero to
// microseconds first.
int64_t host_ticks_to_stream(const demux_plugin_s* inst, int64_t ticks) {
    const AVFormatContext* fmt = inst->format_ctx;
    const int64_t micros = ticks / 10 + host_axis_start_us(fmt);
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    return av_rescale(micros, tb.den, static_cast<int64_t>(tb.num) * kMicrosPerSecond);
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
    if (pkt->pos != previous_end && read_ahead_push(inst, pkt)) return;
    av_packet_unref(pkt);
}

} // namespace

void restart_decoder(demux_plugin_s* inst) {
    if (inst->codec_ctx) avcodec_flush_buffers(inst->codec_ctx);
}

bool reread_from_current_sample(demux_plugin_s* inst) {
    // Only MPEG-TS loses packets this way: its demuxer assembles no packet of a stream it
    // discards, so one of the new stream that began before the change would arrive cut short.
    if (!format_is(inst->format_ctx, "mpegts") || !inst->cur_frame) return false;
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
            if (!read_ahead_push(inst, pkt)) av_packet_unref(pkt);
            return true;
        }
        av_packet_unref(pkt);
    }
    return true;
}

int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType, uint32_t) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    AVFormatContext* fmt = inst->format_ctx;
    VelkLogEx(L"[Quobix]Seek %lf \n", static_cast<double>(target_ticks) / kTicksPerSecond);

    const int64_t stream_ts = host_ticks_to_stream(inst, target_ticks);

    // Matroska seeks land on the cue before the target: the detection reads on to the target.
    inst->pending_seek = std::strstr(fmt->iformat->name, "matroska") ? target_ticks : kNoPendingSeek;
    drop_read_ahead(inst);
    restart_decoder(inst);
    const int landed_flags = seek_selected_stream(inst, stream_ts);
    if (landed_flags >= 0 && format_is(fmt, "sup")) resume_at_display_set(inst, stream_ts, landed_flags);

    uint32_t size = 0;
    if (demuxer_detect_next_sample_api(h, nullptr, &size) == 1) {
        inst->eof = 0;
        VelkLogEx(L"[Quobix] seek ret %lf \n",
                  static_cast<double>(inst->cur_frame->timestamp) / kTicksPerSecond);
        return inst->cur_frame->timestamp;
    }
    VelkLogEx(L"[Quobix]Seek error \n");
    return -1;
}
