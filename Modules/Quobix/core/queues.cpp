// SPDX-License-Identifier: LGPL-2.1-or-later
// The read-ahead queues: rings grown with realloc, doubling, never shrunk until freed.
#include "queues.h"

#include <cstdlib>

namespace {

// Keeps packets and decoded events in two growable rings, where the item at position i sits in
// slot (head + i) % capacity. Pushing writes behind the last item and popping advances head; both
// rings grow through grow_ring, which unrolls the items to start at slot 0. The packet ring keeps
// an allocated AVPacket in its slots and moves only references in and out, while the event ring
// stores its items by value.
constexpr int32_t kFirstCapacity = 8;

// Grows a ring of T to hold at least needed items, keeping them in order from slot 0.
template <class T>
bool grow_ring(T*& items, int32_t& head, int32_t count, int32_t& capacity, int32_t needed) {
    if (needed <= capacity) return true;
    int64_t fresh_capacity = capacity > 0 ? capacity : kFirstCapacity;
    while (fresh_capacity < needed) fresh_capacity *= 2;
    // This bound also keeps head + count, which the index sums compute before the modulo, within
    // int32_t.
    if (fresh_capacity > INT32_MAX / 2) return false;
    auto* fresh = static_cast<T*>(std::calloc(static_cast<size_t>(fresh_capacity), sizeof(T)));
    if (!fresh) return false;
    // With capacity 8, head 6 and count 4, old slots 6, 7, 0 and 1 become 0 to 3.
    for (int32_t i = 0; i < count; ++i) fresh[i] = items[(head + i) % capacity];
    std::free(items);
    items = fresh;
    head = 0;
    capacity = static_cast<int32_t>(fresh_capacity);
    return true;
}

bool packet_queue_grow(PacketQueue* q) {
    if (q->count < q->capacity) return true;
    const int32_t old_capacity = q->capacity;
    // The ring is full at this point, so the existing packets fill slots 0 to old_capacity - 1
    // exactly and the null slots start at old_capacity.
    if (!grow_ring(q->items, q->head, q->count, q->capacity, q->count + 1)) return false;
    // Every slot holds a packet of its own, allocated once and reused.
    for (int32_t i = old_capacity; i < q->capacity; ++i) {
        if (!(q->items[i] = av_packet_alloc())) {
            for (int32_t j = old_capacity; j < i; ++j) av_packet_free(&q->items[j]);
            return false;
        }
    }
    return true;
}

} // namespace

bool packet_queue_push(PacketQueue* q, AVPacket* pkt) {
    if (!packet_queue_grow(q)) return false;
    av_packet_move_ref(q->items[(q->head + q->count) % q->capacity], pkt);
    ++q->count;
    return true;
}

bool packet_queue_pop(PacketQueue* q, AVPacket* pkt) {
    if (q->count == 0) return false;
    av_packet_move_ref(pkt, q->items[q->head]);
    q->head = (q->head + 1) % q->capacity;
    --q->count;
    return true;
}

void packet_queue_clear(PacketQueue* q) {
    for (int32_t i = 0; i < q->count; ++i) av_packet_unref(q->items[(q->head + i) % q->capacity]);
    q->head = 0;
    q->count = 0;
}

void packet_queue_free(PacketQueue* q) {
    packet_queue_clear(q);
    for (int32_t i = 0; i < q->capacity; ++i) av_packet_free(&q->items[i]);
    std::free(q->items);
    *q = PacketQueue{};
}

bool event_queue_reserve(EventQueue* q, int32_t n) {
    // Subtracting n from capacity cannot overflow, whereas count + n could; the next line rules
    // that out before the sum is formed.
    if (n >= 0 && q->count <= q->capacity - n) return true;
    if (n < 0 || q->count > INT32_MAX - n) return false;
    return grow_ring(q->items, q->head, q->count, q->capacity, q->count + n);
}

bool event_queue_push(EventQueue* q, Decoded d) {
    if (!event_queue_reserve(q, 1)) {
        // d was passed by value but shares its buffers with the caller's copy, so after a failure
        // the caller must not free or use them.
        event_free(&d.event);
        return false;
    }
    q->items[(q->head + q->count) % q->capacity] = d;
    ++q->count;
    return true;
}

Decoded* event_queue_at(EventQueue* q, int32_t i) {
    if (i < 0 || i >= q->count) return nullptr;
    return &q->items[(q->head + i) % q->capacity];
}

bool event_queue_pop(EventQueue* q, Decoded* out) {
    if (q->count == 0) return false;
    *out = q->items[q->head];
    // Ownership has moved to out; blanking the slot leaves no second pointer to the same buffers.
    q->items[q->head] = Decoded{};
    q->head = (q->head + 1) % q->capacity;
    --q->count;
    return true;
}

void event_queue_clear(EventQueue* q) {
    Decoded d;
    while (event_queue_pop(q, &d)) {
        event_free(&d.event);
    }
    q->head = 0;
    q->read_to_end = 0;
}

void event_queue_free(EventQueue* q) {
    event_queue_clear(q);
    std::free(q->items);
    *q = EventQueue{};
}
