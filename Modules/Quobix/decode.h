// Feeding the subtitle decoder: the next thing it gives, and what it gives ahead of its turn.
// A picture without a packet duration ends where the stream's next event starts, so the
// detection may have to decode past its own event; what it decoded then waits here, in order,
// for the following detections. Nothing is decoded twice and nothing is lost.
#ifndef QUOBIX_DECODE_H
#define QUOBIX_DECODE_H

#include "record.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

// One result of decoding packets until the decoder completed something.
struct Decoded {
    enum class Kind {
        Event,        // sub holds an event (rects may be null: a clearing event)
        Failed,       // the decoder refused a packet; the packet is gone
        EndOfStream,  // no packet of the selected stream is left
    };
    Kind kind = Kind::EndOfStream;
    AVSubtitle sub{};               // Kind::Event only; the receiver frees it (avsubtitle_free)
    int64_t pts = AV_NOPTS_VALUE;   // of the packet whose decoding completed the event, stream ticks
    int64_t dts = AV_NOPTS_VALUE;
    int64_t duration = 0;
};

// The next result: the oldest one decoded ahead, else decoded now from the stream. With
// in_hand, pkt already holds the first packet to decode (the pending seek found it). pkt is the
// caller's scratch packet and comes back blank.
Decoded next_decoded(demux_plugin_s* inst, AVPacket* pkt, bool in_hand);

// The event that follows the ones handed out so far, decoded ahead and kept for later, or null
// when the stream ends first (or memory runs out). Refused packets on the way are kept too, so
// the following detections report them as before. The pointer lives until the next call that
// takes from or clears the queue.
const Decoded* peek_next_event(demux_plugin_s* inst, AVPacket* pkt);

// Drops everything decoded ahead (drop_read_ahead drops the queued packets too).
void held_events_clear(demux_plugin_s* inst);

// True when looking for the next event read past the current sample's packet (whether it found
// one or the end of the stream) and the detections have not caught up with it yet.
bool read_past_current_sample(const demux_plugin_s* inst);

// For a stream change after such a read-ahead: the demuxer skipped the new stream's packets on
// the way, as it skips every stream but the selected one. Seeks the new stream back and leaves
// the current sample's start pending, so the next detection reads on from there.
void resume_at_current_sample(demux_plugin_s* inst);

#endif
