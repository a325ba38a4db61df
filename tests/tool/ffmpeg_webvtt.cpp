// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ffmpeg_webvtt.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <memory>

namespace tooltest {
namespace {

// Decodes one subtitle stream packet by packet, encodes each event as WebVTT, and keeps the result
// twice: as the bare cue text and as a file muxed into memory. The small structs are deleters that
// let unique_ptr release FFmpeg's objects on any way out. Most failed steps are recorded as test
// failures without stopping, while an input that will not open returns an empty result. The order
// matters: decoder before encoder, which needs its header, and trailer before the memory buffer is
// taken.
struct CloseInput {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
// avformat_free_context leaves pb alone, so a memory buffer still attached is closed and freed
// here first.
struct FreeOutput {
    void operator()(AVFormatContext* c) const {
        if (c->pb) {
            uint8_t* bytes = nullptr;
            avio_close_dyn_buf(c->pb, &bytes);
            av_free(bytes);
        }
        avformat_free_context(c);
    }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, FreeCodec>;

CodecPtr open_decoder(const AVCodecParameters* par) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    CodecPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), par);
    EXPECT_EQ(avcodec_open2(dec.get(), codec, nullptr), 0);
    return dec;
}

// The encoder styles cues from the ASS header the decoder made, as the command line passes it.
CodecPtr open_webvtt_encoder(const AVCodecContext* dec) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WEBVTT);
    CodecPtr enc(avcodec_alloc_context3(codec));
    enc->time_base = AVRational{1, 1000};
    // This has to happen before avcodec_open2, where the encoder parses the header. The context
    // frees the copy, so it must come from FFmpeg's allocator; the extra zero byte ends it as a C
    // string.
    if (dec->subtitle_header) {
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
    EXPECT_EQ(avcodec_open2(enc.get(), codec, nullptr), 0);
    return enc;
}

}  // namespace

WebVttReference FFmpegWebVtt(const std::string& path, int stream) {
    WebVttReference ref;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "FFmpeg cannot open " << path;
        return ref;
    }
    std::unique_ptr<AVFormatContext, CloseInput> in(raw);
    avformat_find_stream_info(in.get(), nullptr);
    const AVStream* st = in->streams[stream];
    CodecPtr dec = open_decoder(st->codecpar);
    CodecPtr enc = open_webvtt_encoder(dec.get());

    raw = nullptr;
    EXPECT_GE(avformat_alloc_output_context2(&raw, nullptr, "webvtt", nullptr), 0);
    std::unique_ptr<AVFormatContext, FreeOutput> out(raw);
    AVStream* ost = avformat_new_stream(out.get(), nullptr);
    ost->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    ost->codecpar->codec_id = AV_CODEC_ID_WEBVTT;
    ost->time_base = AVRational{1, 1000};
    // The muxer writes its header straight to pb, so the buffer has to be open by then.
    EXPECT_GE(avio_open_dyn_buf(&out->pb), 0);
    EXPECT_GE(avformat_write_header(out.get(), nullptr), 0);

    std::unique_ptr<AVPacket, FreePacket> pkt(av_packet_alloc());
    std::unique_ptr<AVPacket, FreePacket> cue(av_packet_alloc());
    std::vector<uint8_t> buf(1 << 16);
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        if (pkt->stream_index == stream && avcodec_decode_subtitle2(dec.get(), &sub, &got, pkt.get()) >= 0 && got) {
            // Returns the number of bytes written or a negative error; an error fails the test and
            // leaves an empty cue, so the cue count still matches the events.
            const int size = avcodec_encode_subtitle(enc.get(), buf.data(), static_cast<int>(buf.size()), &sub);
            EXPECT_GE(size, 0);
            ref.cue_texts.emplace_back(reinterpret_cast<const char*>(buf.data()), size < 0 ? 0 : size);
            // The command line times a cue by its packet: pts and duration, in the muxer's ms.
            av_new_packet(cue.get(), size < 0 ? 0 : size);
            memcpy(cue->data, buf.data(), cue->size);
            // For example, a pts of 135000 in a 1/90000 time base becomes 1500.
            cue->pts = cue->dts = av_rescale_q(pkt->pts, st->time_base, ost->time_base);
            cue->duration = av_rescale_q(pkt->duration, st->time_base, ost->time_base);
            EXPECT_GE(av_write_frame(out.get(), cue.get()), 0);
            // av_write_frame does not take the packet over, so it is released here before the next
            // av_new_packet fills it again.
            av_packet_unref(cue.get());
            avsubtitle_free(&sub);
        }
        av_packet_unref(pkt.get());
    }
    // Finishes the file, so it has to come before the buffer is closed.
    EXPECT_GE(av_write_trailer(out.get()), 0);
    uint8_t* bytes = nullptr;
    const int n = avio_close_dyn_buf(out->pb, &bytes);
    // Without this, FreeOutput would close the same buffer a second time.
    out->pb = nullptr;
    // The length is passed because the buffer is bytes and not a C string; assign copies them, so
    // they can be freed next.
    ref.file.assign(reinterpret_cast<const char*>(bytes), n);
    av_free(bytes);
    return ref;
}

}  // namespace tooltest
