// SPDX-License-Identifier: LGPL-2.1-or-later
// The list of readers and the calls through the chosen one.
#include "reader.h"
#include "charset.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

const Reader* const kReaders[] = {
    &kMatroskaWebVttReader,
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
    return r ? r->decode(inst, pkt, out) : true;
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

void release_reader(demux_plugin_s* inst) {
    // The reader's packets may point into the conversion's buffer: the reader goes first.
    reader_close(inst);
    release_decoder(inst);
    release_text_conversion(&inst->text_conversion);
    inst->text_conversion.mode = kTextAsRead;
    inst->reader = ReaderSlot{};
}
