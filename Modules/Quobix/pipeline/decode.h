// SPDX-License-Identifier: LGPL-2.1-or-later
// What the reader makes of the selected stream, in order: the next result, and the events it
// gives ahead of their turn. A picture without a packet duration ends where the stream's next
// event starts, so the detection may have to decode past its own event; what was decoded then
// waits in inst->held_events for the following detections. Nothing is decoded twice and nothing
// is lost.
#ifndef QUOBIX_DECODE_H
#define QUOBIX_DECODE_H

#include "queues.h"
#include "record.h"

// The next result: the oldest one decoded ahead, else decoded now from the stream. pkt is the
// caller's scratch packet and comes back blank. An Event's sub is the caller's to free.
Decoded next_decoded(demux_plugin_s* inst, AVPacket* pkt);

// The event that follows the ones handed out so far, decoded ahead and kept for later, or null
// when the stream ends first (or memory runs out). Refused packets on the way are kept too, so
// the following detections report them as before. The pointer lives until the next call that
// takes from or clears the queue.
const Decoded* peek_next_event(demux_plugin_s* inst, AVPacket* pkt);

// True when looking for the next event read past the current sample's packet (whether it found
// one or the end of the stream) and the detections have not caught up with it yet.
bool read_past_current_sample(const demux_plugin_s* inst);

// For a stream change after such a read-ahead: the demuxer skipped the new stream's packets on
// the way, as it skips every stream but the selected one. Seeks the new stream back and leaves
// the current sample's start pending, so the next detection reads on from there.
void resume_at_current_sample(demux_plugin_s* inst);

#endif
