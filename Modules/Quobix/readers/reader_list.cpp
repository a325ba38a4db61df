// SPDX-License-Identifier: LGPL-2.1-or-later
// The list of readers and the calls through the chosen one.
#include "reader.h"
#include "charset.h"
#include "text.h"

#include "HostApi/VelkLog.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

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

// Frees the decoder context of the record (its private extradata copy first).
void release_decoder(demux_plugin_s* inst) {
    AVCodecContext* ctx = inst->codec_ctx;
    if (!ctx) return;
    if (ctx->extradata) {
        av_free(ctx->extradata);
        ctx->extradata = nullptr;
        ctx->extradata_size = 0;
    }
    // No sub_charenc is ever handed to the decoder (text packets are converted before
    // decoding); one set there would point into the record, which the decoder must not free.
    ctx->sub_charenc = nullptr;
    avcodec_free_context(&inst->codec_ctx);
}

// FFmpeg's decoder for id, with a context for it allocated into inst->codec_ctx. Null (logged)
// when FFmpeg has no such decoder or memory ran out.
const AVCodec* alloc_decoder(demux_plugin_s* inst, AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        VelkLogEx(L"[Quobix]Start api find subtitle decoder error:codeid =%d", static_cast<int>(id));
        return nullptr;
    }
    inst->codec_ctx = avcodec_alloc_context3(codec);
    if (!inst->codec_ctx) {
        VelkLogEx(L"[Quobix]Start api alloc decoder error");
        return nullptr;
    }
    return codec;
}

} // namespace

// EIA-608 streams come before FFmpeg's reader, which would take them as any subtitle stream.
const Reader* const kReaders[] = {
    &kMatroskaWebVttReader,
    &kCc608StreamReader,
    &kFfmpegReader,
    &kStppReader,
    &kWvttReader,
    &kVideoCaptionsReader,
    nullptr,
};

ReaderOpen open_reader(demux_plugin_s* inst, const AVStream* st) {
    for (const Reader* const* r = kReaders; *r; ++r) {
        const ReaderOpen answer = (*r)->open(inst, st);
        if (answer == ReaderOpen::Refused) continue;
        // A reader that failed is kept too: destroy must let it release what it acquired.
        inst->reader.reader = *r;
        return answer;
    }
    return ReaderOpen::Refused;
}

bool reader_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    const Reader* r = inst->reader.reader;
    return r && r->decode ? r->decode(inst, pkt, out) : true;
}

PacketText reader_packet_text(const demux_plugin_s* inst) {
    const Reader* r = inst->reader.reader;
    return r && r->packet_text ? r->packet_text(inst) : PacketText::Binary;
}

AVRational selected_time_base(const demux_plugin_s* inst) {
    return inst->format_ctx->streams[inst->sub_stream_index]->time_base;
}

int64_t reader_seek_preroll_us(const demux_plugin_s* inst) {
    const Reader* r = inst->reader.reader;
    return r && r->seek_preroll ? r->seek_preroll(inst) : 0;
}

bool reader_next(demux_plugin_s* inst, EventQueue* out, bool* more) {
    const Reader* r = inst->reader.reader;
    if (!r || !r->next) return false;
    *more = r->next(inst, out);
    return true;
}

bool reader_seek(demux_plugin_s* inst, int64_t target_ticks) {
    const Reader* r = inst->reader.reader;
    if (!r || !r->seek) return false;
    r->seek(inst, target_ticks);
    return true;
}

void reader_announce(demux_plugin_s* inst, const AVStream* st) {
    const Reader* r = inst->reader.reader;
    if (r && r->announce) r->announce(inst, st);
}

void reader_flush(demux_plugin_s* inst) {
    const Reader* r = inst->reader.reader;
    if (r && r->flush) r->flush(inst);
}

void reader_close(demux_plugin_s* inst) {
    const Reader* r = inst->reader.reader;
    if (r && r->close) r->close(inst);
}

bool reader_serves_too(const demux_plugin_s* inst, const AVStream* st) {
    const Reader* r = inst->reader.reader;
    return r && r->serves_too && r->serves_too(inst, st);
}

void release_reader(demux_plugin_s* inst) {
    // The reader's packets may point into the conversion's buffer: the reader goes first.
    reader_close(inst);
    release_decoder(inst);
    release_text_conversion(&inst->text_conversion);
    inst->text_conversion.mode = kTextAsRead;
    inst->reader = ReaderSlot{};
}

bool open_stream_decoder(demux_plugin_s* inst, const AVStream* st) {
    const AVCodec* codec = alloc_decoder(inst, st->codecpar->codec_id);
    if (!codec) return false;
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

bool decoder_serves_stream(const demux_plugin_s* inst, const AVStream* st) {
    const AVCodecContext* ctx = inst->codec_ctx;
    const AVCodecParameters* par = st->codecpar;
    if (!ctx || par->codec_type != AVMEDIA_TYPE_SUBTITLE || par->codec_id != ctx->codec_id) return false;
    const int size = par->extradata ? par->extradata_size : 0;
    const int open_size = ctx->extradata ? ctx->extradata_size : 0;
    return size == open_size && (size <= 0 || std::memcmp(par->extradata, ctx->extradata, static_cast<size_t>(size)) == 0);
}

bool open_text_decoder(demux_plugin_s* inst, AVCodecID id, AVRational tb, AVDictionary** options) {
    const AVCodec* codec = alloc_decoder(inst, id);
    if (!codec) return false;
    inst->codec_ctx->pkt_timebase = tb;
    if (avcodec_open2(inst->codec_ctx, codec, options) < 0) {
        VelkLogEx(L"[Quobix]Start api open decoder error");
        return false;
    }
    return true;
}
