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

#endif
