// SPDX-License-Identifier: LGPL-2.1-or-later
// Owning handles for FFmpeg objects acquired and released within one call. Named deleters
// keep unique_ptr honest about how each object must go, so error paths cannot leak.
// The instance record itself stays plain: these never live in it.
#ifndef QUOBIX_FFMPEG_PTR_H
#define QUOBIX_FFMPEG_PTR_H

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;

struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;

struct FreeCodecContext {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeCodecContext>;

#endif
