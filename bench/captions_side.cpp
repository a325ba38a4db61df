// SPDX-License-Identifier: LGPL-2.1-or-later
// The baselines of the captions workload: what a host does with FFmpeg alone for captions inside
// video. The least is reading the video stream's packets (the floor the plug-in is held to); what
// players actually do is decode the video for its A53 side data and feed that to the 608 decoder.
#include "ffmpeg_owners.h"
#include "sides.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <stdexcept>

namespace bench {
namespace baseline {
namespace {

// Runs one video stream through its decoder, feeds the A53 caption bytes of the decoded frames to
// an EIA-608 decoder, and digests the time of each caption event that comes out.
// video_decoded_captions sets up input and decoders through open_video and open_codec, then moves
// data from packet to frame in receive and from side data to event in caption. The clock starts
// after the input is open but before the decoders are, so their setup is measured. Setup failures
// throw, while first_video_stream reports them as -1.
std::unique_ptr<AVFormatContext, CloseInput> open_video(const std::string& path, int index) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open " + path);
    std::unique_ptr<AVFormatContext, CloseInput> fmt(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) throw std::runtime_error("no stream info: " + path);
    if (index < 0 || static_cast<unsigned>(index) >= raw->nb_streams) throw std::runtime_error("no such stream in " + path);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
    }
    return fmt;
}

CodecPtr open_codec(AVCodecID id, const AVCodecParameters* par, AVRational tb, AVDictionary** options) {
    const AVCodec* codec = avcodec_find_decoder(id);
    CodecPtr dec(codec ? avcodec_alloc_context3(codec) : nullptr);
    // The caption decoder has no stream of its own, so a null par skips copying parameters.
    if (!dec || (par && avcodec_parameters_to_context(dec.get(), par) < 0)) throw std::runtime_error("no decoder");
    // Caption packets carry video frame times, so both decoders get the video stream's time base;
    // FFmpeg needs it to rescale sub.pts.
    dec->pkt_timebase = tb;
    if (avcodec_open2(dec.get(), codec, options) < 0) throw std::runtime_error("cannot open the decoder");
    return dec;
}

} // namespace

Outcome video_decoded_captions(const std::string& path, int video_index) {
    Outcome out;
    auto fmt = open_video(path, video_index);
    const AVStream* st = fmt->streams[video_index];
    std::unique_ptr<AVPacket, FreePacket> pkt(av_packet_alloc()), cc(av_packet_alloc());
    std::unique_ptr<AVFrame, FreeFrame> frame(av_frame_alloc());
    Digest digest;
    const double t0 = now_seconds();
    CodecPtr video = open_codec(st->codecpar->codec_id, st->codecpar, st->time_base, nullptr);
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "data_field", 0, 0);
    CodecPtr captions = open_codec(AV_CODEC_ID_EIA_608, nullptr, st->time_base, &options);
    av_dict_free(&options);
    auto caption = [&](AVPacket* p) {
        AVSubtitle sub{};
        int got = 0;
        if (avcodec_decode_subtitle2(captions.get(), &sub, &got, p) >= 0 && got) {
            digest.add(sub.pts);
            ++out.items;
            avsubtitle_free(&sub);
        }
    };
    auto receive = [&] {
        while (avcodec_receive_frame(video.get(), frame.get()) >= 0) {
            if (const AVFrameSideData* sd = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_A53_CC)) {
                av_packet_unref(cc.get());
                // Borrowed, not copied: the frame owns these bytes, so the pointer is cleared
                // before av_frame_unref releases them.
                cc->data = sd->data;
                cc->size = static_cast<int>(sd->size);
                cc->pts = frame->best_effort_timestamp;
                caption(cc.get());
                cc->data = nullptr;
                cc->size = 0;
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
        // receive takes out frames until the decoder wants more input, which leaves room for the
        // next packet.
        if (pkt->stream_index == video_index && avcodec_send_packet(video.get(), pkt.get()) >= 0) receive();
        av_packet_unref(pkt.get());
    }
    // A null packet starts draining; frames held back for reordering come out in the receive
    // below, with their captions.
    avcodec_send_packet(video.get(), nullptr);
    receive();
    // Unref leaves cc empty, which flushes the caption decoder. This must follow the video drain,
    // whose last frames may still add captions.
    av_packet_unref(cc.get());
    caption(cc.get()); // the caption left on screen
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

int first_video_stream(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return -1;
    std::unique_ptr<AVFormatContext, CloseInput> fmt(raw);
    // Sees just the streams known after opening, as avformat_find_stream_info is not called.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
}

} // namespace baseline
} // namespace bench
