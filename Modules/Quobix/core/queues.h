// SPDX-License-Identifier: LGPL-2.1-or-later
// The read-ahead: packets of the selected stream read before their turn, and what a reader made
// of packets before the host asked for it. Both queues are plain records that live in the
// zero-filled instance record: all-zero is an empty queue, clearing empties it and keeps its
// room, freeing releases everything and may be repeated. Not thread-safe, like the record.
#ifndef QUOBIX_QUEUES_H
#define QUOBIX_QUEUES_H

#include "event.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Packets in reading order. The queue owns each packet's reference.
struct PacketQueue {
    AVPacket** items; // ring of capacity slots; slots outside [head, head + count) hold blank packets
    int32_t head;
    int32_t count;
    int32_t capacity;
};

// Takes pkt's reference, at the back (pkt is left blank). False when memory ran out; pkt is then
// unchanged.
bool packet_queue_push(PacketQueue* q, AVPacket* pkt);
// Moves the oldest packet's reference into pkt (blank on entry); false when the queue is empty.
bool packet_queue_pop(PacketQueue* q, AVPacket* pkt);
void packet_queue_clear(PacketQueue* q);
void packet_queue_free(PacketQueue* q);

// One thing a reader made of the stream's packets.
struct Decoded {
    enum class Kind {
        Event,        // event holds what the reader made; whoever takes it frees it (event_free)
        Failed,       // the reader refused a packet; the packet is gone. event.start_ticks is
                      // the packet's time, and the event holds nothing else
        EndOfStream,  // no packet of the selected stream is left (never queued)
    };
    Kind kind = Kind::EndOfStream;
    TimedEvent event{};
};

// Events and refusals in the order the reader made them.
struct EventQueue {
    Decoded* items; // ring of capacity slots
    int32_t head;
    int32_t count;
    int32_t capacity;
    int32_t read_to_end; // 1: a look ahead met the end of the stream and no detection has read since
};

// Makes room for n more items, so that what a reader completes is never lost for want of a
// slot. False when memory ran out.
bool event_queue_reserve(EventQueue* q, int32_t n);
// Appends d (the queue takes its event). False when memory ran out: d's event is then freed.
bool event_queue_push(EventQueue* q, Decoded d);
// The item at position i from the oldest (0), or null past the end. Valid until the queue
// changes.
Decoded* event_queue_at(EventQueue* q, int32_t i);
// Takes the oldest item; false when the queue is empty.
bool event_queue_pop(EventQueue* q, Decoded* out);
// Frees every queued event and empties the queue.
void event_queue_clear(EventQueue* q);
void event_queue_free(EventQueue* q);

#endif
