// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's own decoder for the stream's codec. The packets of plain-text streams are converted
// to UTF-8 by us first (charset.h), so the decoder gets no sub_charenc.
#include "charset.h"
#include "reader.h"
#include "subtitle_event.h"
#include "text.h"

#include <climits>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The carrier that hands converted text to the decoder, pointing into the conversion's buffer.
struct FfmpegReaderState {
    AVPacket* text_packet;
};

FfmpegReaderState* state_of(demux_plugin_s* inst) { return static_cast<FfmpegReaderState*>(inst->reader.state); }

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
    if (!open_stream_decoder(inst, st)) return ReaderOpen::Failed;
    auto* state = new (std::nothrow) FfmpegReaderState{};
    if (!state) return ReaderOpen::Failed;
    inst->reader.state = state;
    state->text_packet = av_packet_alloc();
    return state->text_packet ? ReaderOpen::Opened : ReaderOpen::Failed;
}

// FFmpeg's subtitle decoders hold nothing back at the end of the stream.
bool ffmpeg_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    if (!pkt) return true;
    // Nothing yet: one segment of a display set, say.
    return decode_and_push(inst, packet_for_decoder(inst, pkt), packet_times_of(pkt), selected_time_base(inst), out);
}

// What the decoder assembled from earlier packets (a page's regions, a display set's segments)
// must not join what comes after a seek or a stream change.
void ffmpeg_flush(demux_plugin_s* inst) {
    if (inst->codec_ctx) avcodec_flush_buffers(inst->codec_ctx);
}

void ffmpeg_announce(demux_plugin_s* inst, const AVStream* st) { SetStreamCodecInfo(inst, st->codecpar->codec_id); }

// The decoder's codec says what its packets are: the codec table's text codecs carry text, in
// binary records or plain.
PacketText ffmpeg_packet_text(const demux_plugin_s* inst) {
    const AVCodecContext* ctx = inst->codec_ctx;
    if (!ctx || !IsTextStream(ctx, ctx->codec_id)) return PacketText::Binary;
    return TextPacketsAreFramed(ctx->codec_id) ? PacketText::Framed : PacketText::Plain;
}

// The decoder context itself is the record's codec_ctx, released by destroy's own step.
void ffmpeg_close(demux_plugin_s* inst) {
    FfmpegReaderState* state = state_of(inst);
    if (!state) return;
    // The carrier points into the conversion's buffer; freeing it leaves the buffer alone.
    av_packet_free(&state->text_packet);
    delete state;
    inst->reader.state = nullptr;
}

// XSUB pictures carry their own time codes, and AVI's packet times are packet counts: a seek
// cannot find a picture by them, so it reads the stream again from its start.
int64_t ffmpeg_seek_preroll(const demux_plugin_s* inst) {
    return inst->codec_ctx && inst->codec_ctx->codec_id == AV_CODEC_ID_XSUB ? kSeekFromStart : 0;
}

} // namespace

const Reader kFfmpegReader = {
    "ffmpeg",
    ffmpeg_open,
    ffmpeg_decode,
    ffmpeg_announce,
    ffmpeg_flush,
    ffmpeg_close,
    decoder_serves_stream, // another stream the decoder was opened for goes on through it
    ffmpeg_packet_text,
    nullptr,
    nullptr,
    ffmpeg_seek_preroll,
};
