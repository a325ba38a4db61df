// SPDX-License-Identifier: LGPL-2.1-or-later
// Owning handles for what the FFmpeg-only side of the benchmark opens within one run, and the
// host's tick base it rescales times to.
#ifndef QUOBIX_BENCH_FFMPEG_OWNERS_H
#define QUOBIX_BENCH_FFMPEG_OWNERS_H

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace bench {
namespace baseline {

constexpr AVRational kTickBase = {1, 10000000};

struct CloseInput {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, FreeCodec>;

} // namespace baseline
} // namespace bench

#endif
