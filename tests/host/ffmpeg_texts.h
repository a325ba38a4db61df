// SPDX-License-Identifier: LGPL-2.1-or-later
// The reference for text streams: what FFmpeg's own decoder makes of every packet of a stream,
// as `ffmpeg -i F -f ass -` prints it, optionally with FFmpeg's own recoding (sub_charenc).
#ifndef QUOBIX_TESTS_HOST_FFMPEG_TEXTS_H
#define QUOBIX_TESTS_HOST_FFMPEG_TEXTS_H

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

namespace qtest {

// The Text field of each rectangle of each event, followed by the plug-in's "\n" (a backslash
// and an 'n') so that it compares with delivered samples of text without markup. sub_charenc:
// the set FFmpeg recodes each packet from before decoding, or null for none.
inline std::vector<std::string> FFmpegTexts(const std::string& path, int stream, const char* sub_charenc = nullptr) {
    std::vector<std::string> texts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return texts;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> in(fmt, [](AVFormatContext* c) { avformat_close_input(&c); });
    avformat_find_stream_info(fmt, nullptr);
    const AVCodecParameters* par = fmt->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(dec.get(), par);
    AVDictionary* options = nullptr;
    if (sub_charenc) {
        av_dict_set(&options, "sub_charenc", sub_charenc, 0);
        av_dict_set(&options, "sub_charenc_mode", "pre_decoder", 0);
    }
    EXPECT_EQ(avcodec_open2(dec.get(), codec, &options), 0);
    av_dict_free(&options);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        if (pkt->stream_index == stream && avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt) >= 0 && got) {
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                const std::string line = sub.rects[i]->ass ? sub.rects[i]->ass : "";
                // ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text
                size_t at = 0;
                for (int f = 0; f < 8 && at != std::string::npos; ++f) at = line.find(',', at) + 1;
                if (at != std::string::npos && at < line.size()) texts.push_back(line.substr(at) + "\\n");
            }
            avsubtitle_free(&sub);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return texts;
}

} // namespace qtest

#endif
