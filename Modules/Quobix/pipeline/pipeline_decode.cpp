// SPDX-License-Identifier: LGPL-2.1-or-later
// Handing the chosen reader the packets of the selected stream, and keeping what it gave ahead of
// its turn.
#include "decode.h"
#include "pipeline.h"
#include "reader.h"

namespace {

// Reads packets and hands them to the reader until it has yielded something. False when the
// stream ended with nothing yielded (or memory ran out). At the end the reader is told once, so
// that it can give what it still holds; reading again at the end finds the end again.
bool decode_more(demux_plugin_s* inst, AVPacket* pkt) {
    EventQueue* out = &inst->held_events;
    const int32_t before = out->count;
    // A cue list yields without packets.
    bool more = false;
    if (reader_next(inst, out, &more)) return more && out->count != before;
    while (out->count == before) {
        if (!GetSubtileFrame(inst, pkt)) {
            reader_decode(inst, nullptr, out);
            return out->count != before;
        }
        const bool ok = reader_decode(inst, pkt, out);
        av_packet_unref(pkt);
        if (!ok) return out->count != before;
    }
    return true;
}

} // namespace

Decoded next_decoded(demux_plugin_s* inst, AVPacket* pkt) {
    Decoded d;
    if (inst->held_events.count == 0) {
        inst->held_events.read_to_end = 0; // reading stands where this detection reads on from
        if (!decode_more(inst, pkt)) return d; // EndOfStream
    }
    event_queue_pop(&inst->held_events, &d);
    return d;
}

const Decoded* peek_next_event(demux_plugin_s* inst, AVPacket* pkt) {
    EventQueue* held = &inst->held_events;
    for (int32_t i = 0;; ++i) {
        while (i >= held->count) {
            if (decode_more(inst, pkt)) continue;
            // Reading again at the end finds the end again: the detection that gets there
            // reports it then.
            held->read_to_end = 1;
            return nullptr;
        }
        const Decoded* d = event_queue_at(held, i);
        // A refused packet is reported in its turn; the event may still come.
        if (d->kind == Decoded::Kind::Event) return d;
    }
}

void drop_read_ahead(demux_plugin_s* inst) {
    packet_queue_clear(&inst->read_ahead);
    event_queue_clear(&inst->held_events);
}

void free_read_ahead(demux_plugin_s* inst) {
    packet_queue_free(&inst->read_ahead);
    event_queue_free(&inst->held_events);
}
