// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's own decoder for the stream's codec. The packets of plain-text streams are converted
// to UTF-8 by us first (charset.h), so the decoder gets no sub_charenc.
#include "cc608_decoder.h"
#include "charset.h"
#include "reader.h"
#include "text.h"

#include "HostApi/VelkLog.h"

#include <climits>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The carrier that hands converted text to the decoder, pointing into the conversion's buffer;
// for EIA-608 streams, where the last packet ended and whether the decoder was drained there.
struct FfmpegReaderState {
    AVPacket* text_packet;
    int64_t stream_end;
    bool drained;
};

FfmpegReaderState* state_of(demux_plugin_s* inst) { return static_cast<FfmpegReaderState*>(inst->reader.state); }

// Gives the decoder a private copy of the stream's extradata, followed by FFmpeg's input
// padding: decoders may read that far past the data.
bool copy_extradata(AVCodecContext* ctx, const AVCodecParameters* par) {
    if (par->extradata_size <= 0 || !par->extradata) return true;
    const size_t size = static_cast<size_t>(par->extradata_size);
    auto* copy = static_cast<uint8_t*>(av_malloc(size + AV_INPUT_BUFFER_PADDING_SIZE + 1));
    if (!copy) return false;
    std::memset(copy, 0, size + AV_INPUT_BUFFER_PADDING_SIZE + 1);
    std::memcpy(copy, par->extradata, size);
    ctx->extradata = copy;
    ctx->extradata_size = par->extradata_size;
    return true;
}

bool open_decoder(demux_plugin_s* inst, const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        VelkLogEx(L"[Quobix]Start api find subtitle decoder error:codeid =%d",
                  static_cast<int>(st->codecpar->codec_id));
        return false;
    }
    inst->codec_ctx = avcodec_alloc_context3(codec);
    if (!inst->codec_ctx) {
        VelkLogEx(L"[Quobix]Start api alloc decoder error");
        return false;
    }
    // FFmpeg's default is INT_MAX pixels: a crafted 2.5 KB DVB stream then makes the decoder
    // allocate some 2 GB.
    inst->codec_ctx->max_pixels = kMaxPicturePixels;
    // Lets decoders stamp their events with a time of their own (AVSubtitle::pts), which
    // stands in for packets that carry none.
    inst->codec_ctx->pkt_timebase = st->time_base;
    if (!copy_extradata(inst->codec_ctx, st->codecpar)) {
        VelkLogEx(L"[Quobix]Start api alloc extradata error \n");
        return false;
    }
    // The codec table's options for this codec, if any (teletext's text output and page).
    AVDictionary* options = nullptr;
    SetDecoderOptions(st->codecpar, &options);
    const int ret = avcodec_open2(inst->codec_ctx, codec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        VelkLogEx(L"[Quobix]Start api open decoder error");
        return false;
    }
    return true;
}

// The packet to hand the decoder for pkt: pkt itself when its bytes go as they are, else the
// carrier holding their UTF-8 form (followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes) with
// pkt's properties. Should memory run out, pkt itself.
const AVPacket* packet_for_decoder(demux_plugin_s* inst, const AVPacket* pkt) {
    FfmpegReaderState* state = state_of(inst);
    if (!state || pkt->size <= 0) return pkt;
    size_t bytes = 0;
    const char* text = convert_packet_text(&inst->text_conversion, reinterpret_cast<const char*>(pkt->data),
                                           static_cast<size_t>(pkt->size), AV_INPUT_BUFFER_PADDING_SIZE, &bytes);
    if (!text || bytes > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return pkt;

    // The decoder only reads the packet (avcodec_decode_subtitle2 takes no reference when it does
    // not recode), so it may point into our buffer without being reference-counted. Its
    // properties (times, side data such as a SubRip cue's position) are the original's.
    AVPacket* out = state->text_packet;
    av_packet_unref(out);
    if (av_packet_copy_props(out, pkt) < 0) return pkt;
    out->data = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    out->size = static_cast<int>(bytes);
    return out;
}

ReaderOpen ffmpeg_open(demux_plugin_s* inst, const AVStream* st) {
    if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) return ReaderOpen::Refused;
    if (!open_decoder(inst, st)) return ReaderOpen::Failed;
    auto* state = new (std::nothrow) FfmpegReaderState{};
    if (!state) return ReaderOpen::Failed;
    inst->reader.state = state;
    state->stream_end = AV_NOPTS_VALUE;
    state->text_packet = av_packet_alloc();
    return state->text_packet ? ReaderOpen::Opened : ReaderOpen::Failed;
}

bool is_cc608(const demux_plugin_s* inst) { return inst->codec_ctx->codec_id == AV_CODEC_ID_EIA_608; }

const AVRational& stream_time_base(const demux_plugin_s* inst) {
    return inst->format_ctx->streams[inst->sub_stream_index]->time_base;
}

// The 608 decoder holds the caption on screen until the next change: at the end of the stream it
// must be drained, once, so that the last caption comes out. Other decoders hold nothing back.
bool finish_stream(demux_plugin_s* inst, EventQueue* out) {
    FfmpegReaderState* state = state_of(inst);
    if (!state || !is_cc608(inst) || state->drained) return true;
    state->drained = true;
    if (!event_queue_reserve(out, 1)) return false;
    Decoded d;
    if (!drain_cc608_decoder(inst->codec_ctx, state->stream_end, stream_time_base(inst), &d)) return true;
    return event_queue_push(out, d);
}

void note_cc608_packet(demux_plugin_s* inst, const AVPacket* pkt) {
    FfmpegReaderState* state = state_of(inst);
    if (!state || pkt->pts == AV_NOPTS_VALUE) return;
    state->stream_end = pkt->pts + (pkt->duration > 0 ? pkt->duration : 0);
}

bool ffmpeg_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    if (!pkt) return finish_stream(inst, out);
    if (is_cc608(inst)) note_cc608_packet(inst, pkt);
    // The slot comes first: an event decoded without room to keep it would be lost.
    if (!event_queue_reserve(out, 1)) return false;
    Decoded d;
    d.pts = pkt->pts;
    d.dts = pkt->dts;
    d.duration = pkt->duration;
    int got = 0;
    // avcodec_decode_subtitle2 takes a non-const packet but only reads it.
    AVPacket* to_decode = const_cast<AVPacket*>(packet_for_decoder(inst, pkt));
    const int ret = avcodec_decode_subtitle2(inst->codec_ctx, &d.sub, &got, to_decode);
    if (ret < 0) {
        if (got) avsubtitle_free(&d.sub);
        d.sub = AVSubtitle{};
        d.kind = Decoded::Kind::Failed;
        return event_queue_push(out, d);
    }
    if (!got) return true; // one segment of a display set, say
    d.kind = Decoded::Kind::Event;
    // A 608 event completes at the next screen change: the packet's time is the caption's end.
    if (is_cc608(inst)) time_cc608_event(&d, stream_time_base(inst));
    return event_queue_push(out, d);
}

// What the decoder assembled from earlier packets (a caption half loaded, a page's regions) must
// not join what comes after a seek or a stream change.
void ffmpeg_flush(demux_plugin_s* inst) {
    if (inst->codec_ctx) avcodec_flush_buffers(inst->codec_ctx);
    if (FfmpegReaderState* state = state_of(inst)) {
        state->stream_end = AV_NOPTS_VALUE;
        state->drained = false;
    }
}

void ffmpeg_announce(demux_plugin_s* inst, const AVStream* st) { SetStreamCodecInfo(inst, st->codecpar->codec_id); }

// The decoder context itself is the record's codec_ctx, released by destroy's own step.
void ffmpeg_close(demux_plugin_s* inst) {
    FfmpegReaderState* state = state_of(inst);
    if (!state) return;
    // The carrier points into the conversion's buffer; freeing it leaves the buffer alone.
    av_packet_free(&state->text_packet);
    delete state;
    inst->reader.state = nullptr;
}

} // namespace

const Reader kFfmpegReader = {
    "ffmpeg",
    ffmpeg_open,
    ffmpeg_decode,
    ffmpeg_announce,
    ffmpeg_flush,
    ffmpeg_close,
    nullptr, // a seek lands on the packet that holds the event
};
