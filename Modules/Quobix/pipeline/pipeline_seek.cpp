// Repositioning a running instance.
#include "format_traits.h"
#include "pipeline.h"
#include "reader.h"
#include "ticks.h"

#include "HostApi/VelkLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType, uint32_t) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    AVFormatContext* fmt = inst->format_ctx;
    VelkLogEx(L"[Quobix]Seek %lf \n", ticks_to_seconds(target_ticks));

    int64_t target_us = ticks_to_micros(target_ticks);
    target_us += host_axis_start_us(inst);
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    const int64_t stream_ts = micros_to_stream(target_us, tb);

    // Seeks land on the index entry before the target: the detection reads on to the target.
    inst->pending_seek = inst->format_traits->seek_target_pending ? target_ticks : kNoPendingSeek;
    drop_read_ahead(inst);
    reader_flush(inst);
    if (av_seek_frame(fmt, inst->sub_stream_index, stream_ts, AVSEEK_FLAG_BACKWARD) < 0) {
        // Nothing at or before the target (a target before the first cue of a subtitle file):
        // the demuxer stays where it was, at the end after a full read, and every cue would be
        // lost. Resume at the first packet after the target instead.
        av_seek_frame(fmt, inst->sub_stream_index, stream_ts, 0);
    }

    uint32_t size = 0;
    if (demuxer_detect_next_sample_api(h, nullptr, &size) == 1) {
        inst->eof = 0;
        VelkLogEx(L"[Quobix] seek ret %lf \n",
                  ticks_to_seconds(inst->cur_frame->timestamp));
        return inst->cur_frame->timestamp;
    }
    VelkLogEx(L"[Quobix]Seek error \n");
    return -1;
}
