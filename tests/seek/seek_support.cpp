// SPDX-License-Identifier: LGPL-2.1-or-later
#include "seek_support.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

// Opens the file afresh, seeks backward, then reads on past other streams' packets until one of
// the wanted stream arrives.
int64_t FirstPacketAfterBackwardSeek(const std::string& path, int stream, int64_t target_ms) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return -1;
    }
    const AVRational tb = fmt->streams[stream]->time_base;
    // Milliseconds to stream ticks: with a time base of 1/90000, 5000 ms gives 5000 * 90000 / 1000
    // = 450000.
    av_seek_frame(fmt, stream, av_rescale(target_ms, tb.den, tb.num * 1000LL), AVSEEK_FLAG_BACKWARD);
    AVPacket* pkt = av_packet_alloc();
    int64_t dts_ms = -1;
    while (pkt && av_read_frame(fmt, pkt) >= 0) {
        const bool ours = pkt->stream_index == stream;
        if (ours) dts_ms = av_rescale(pkt->dts, tb.num * 1000LL, tb.den);
        // Unreferencing resets the packet's fields, so its stream index and dts are taken first.
        av_packet_unref(pkt);
        if (ours) break;
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return dts_ms;
}
