// SPDX-License-Identifier: LGPL-2.1-or-later
// Which streams FFmpeg reads. Only the selected stream is served: every other one is discarded,
// so that FFmpeg neither reads, parses nor indexes it. A seek whose answer depends on other
// streams sees them at their read levels for that one call.
#include "pipeline.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The level a stream is read at: video in full, subtitle streams at the level every stream is
// created with, anything else (audio, data, attachments) keyframes only.
AVDiscard read_level(const AVStream* st) {
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return AVDISCARD_NONE;
    case AVMEDIA_TYPE_SUBTITLE: return AVDISCARD_DEFAULT;
    default: return AVDISCARD_NONKEY;
    }
}

// A stream without codec parameters is left as the demuxer set it.
template <class Level>
void set_levels(demux_plugin_s* inst, Level level) {
    AVFormatContext* fmt = inst->format_ctx;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        if (st && st->codecpar) st->discard = level(static_cast<int>(i), st);
    }
}

} // namespace

void discard_unserved_streams(demux_plugin_s* inst) {
    const int served = inst->sub_stream_index;
    set_levels(inst, [served](int i, const AVStream* st) { return i == served ? read_level(st) : AVDISCARD_ALL; });
}

void read_every_stream(demux_plugin_s* inst) {
    set_levels(inst, [](int, const AVStream* st) { return read_level(st); });
}

void read_stream(demux_plugin_s* inst, int index) {
    AVStream* st = inst->format_ctx->streams[index];
    if (st && st->codecpar) st->discard = read_level(st);
}
