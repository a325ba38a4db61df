// Repositioning a running instance.
#include "pipeline.h"

#include "HostApi/VelkLog.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr double kTicksPerSecond = 10000000.0;
constexpr int64_t kMicrosPerSecond = 1000000;

} // namespace

int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType, uint32_t) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    AVFormatContext* fmt = inst->format_ctx;
    VelkLogEx(L"[Quobix]Seek %lf \n", static_cast<double>(target_ticks) / kTicksPerSecond);

    int64_t target_us = target_ticks / 10; // rounds toward zero
    target_us += host_axis_start_us(fmt);
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    const int64_t stream_ts =
        av_rescale(target_us, tb.den, static_cast<int64_t>(tb.num) * kMicrosPerSecond);

    // Matroska seeks land on the cue before the target: the detection reads on to the target.
    inst->pending_seek = std::strstr(fmt->iformat->name, "matroska") ? target_ticks : kNoPendingSeek;
    drop_read_ahead(inst);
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
                  static_cast<double>(inst->cur_frame->timestamp) / kTicksPerSecond);
        return inst->cur_frame->timestamp;
    }
    VelkLogEx(L"[Quobix]Seek error \n");
    return -1;
}
