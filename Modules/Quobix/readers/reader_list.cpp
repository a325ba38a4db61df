// SPDX-License-Identifier: LGPL-2.1-or-later
// The list of readers and the calls through the chosen one.
#include "reader.h"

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

void reader_seek(demux_plugin_s* inst, int64_t stream_ts) {
    const Reader* r = inst->reader.reader;
    if (r && r->seek) r->seek(inst, stream_ts);
}

void reader_close(demux_plugin_s* inst) {
    const Reader* r = inst->reader.reader;
    if (r && r->close) r->close(inst);
}
