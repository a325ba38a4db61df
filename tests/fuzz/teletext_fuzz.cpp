// SPDX-License-Identifier: LGPL-2.1-or-later
// DVB teletext through FFmpeg's decoder as the plug-in opens it (the codec table's options
// from the stream's extradata): whatever it decodes is text, never a picture.
//
// Input: a length byte and that many bytes of extradata (the PMT teletext descriptor's
// entries, as FFmpeg's MPEG-TS demuxer keeps them), then packets, each a byte n and the
// 184 * n - 45 bytes of a PES payload (fewer at the end). A packet with n = 0 stands for a
// seek: the decoder is flushed.
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

void decode(AVCodecContext* ctx, AVPacket* pkt) {
    AVSubtitle sub;
    int got = 0;
    if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got) {
        for (unsigned i = 0; i < sub.num_rects; ++i)
            if (sub.rects[i]->type != SUBTITLE_ASS || !sub.rects[i]->ass) std::abort();
    }
    if (got) avsubtitle_free(&sub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    if (size < 1) return 0;
    const size_t extradata = data[0];
    if (size < 1 + extradata) return 0;
    AVCodecParameters* par = avcodec_parameters_alloc();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVB_TELETEXT);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    if (!par || !ctx || !pkt) std::abort();
    par->codec_id = AV_CODEC_ID_DVB_TELETEXT;
    par->extradata = static_cast<uint8_t*>(av_mallocz(extradata + AV_INPUT_BUFFER_PADDING_SIZE));
    if (extradata) std::memcpy(par->extradata, data + 1, extradata);
    par->extradata_size = static_cast<int>(extradata);
    ctx->pkt_timebase = AVRational{1, 90000};
    AVDictionary* options = nullptr;
    SetDecoderOptions(par, &options);
    if (avcodec_open2(ctx, codec, &options) < 0) std::abort();
    av_dict_free(&options);

    size_t at = 1 + extradata;
    int64_t pts = 0;
    while (at < size) {
        const size_t n = data[at++];
        if (n == 0) {
            avcodec_flush_buffers(ctx);
            continue;
        }
        const size_t want = 184 * n - 45;
        const size_t take = want < size - at ? want : size - at;
        if (av_new_packet(pkt, static_cast<int>(take)) < 0) std::abort();
        std::memcpy(pkt->data, data + at, take);
        pkt->pts = pts;
        pts += 3600;
        at += take;
        decode(ctx, pkt);
        av_packet_unref(pkt);
    }
    decode(ctx, pkt); // the empty packet at the end, as a drain
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avcodec_parameters_free(&par);
    return 0;
}
