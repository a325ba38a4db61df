// SPDX-License-Identifier: LGPL-2.1-or-later
// The event record's lines and its release.
#include "event.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

// Stores the lines of a text event back to back in one growing buffer and releases what an event
// owns. event_line_room hands out a pointer at the end of the used bytes; the caller writes a
// NUL-terminated line there, and event_end_line then measures it to advance size and count, so
// that order matters. Growing may move the buffer, which invalidates line pointers obtained
// earlier. Recycling hands the buffer from a finished event to a later one.
char* event_line_room(TimedEvent* event, size_t max_len) {
    EventLines& lines = event->lines;
    const int64_t needed = lines.size + static_cast<int64_t>(max_len) + 1;
    if (needed > lines.room) {
        // With 60 bytes used and max_len 100, needed is 161, so room goes from 64 through 128 to
        // 256.
        int64_t room = lines.room > 0 ? lines.room : 64;
        while (room < needed) room *= 2;
        auto* grown = static_cast<char*>(std::realloc(lines.bytes, static_cast<size_t>(room)));
        // A failed realloc leaves the old block valid and still owned by the event.
        if (!grown) return nullptr;
        lines.bytes = grown;
        lines.room = room;
    }
    return lines.bytes + lines.size;
}

void event_end_line(TimedEvent* event) {
    EventLines& lines = event->lines;
    lines.size += static_cast<int64_t>(std::strlen(lines.bytes + lines.size)) + 1;
    ++lines.count;
}

bool event_add_line(TimedEvent* event, const char* line, size_t len) {
    char* room = event_line_room(event, len);
    if (!room) return false;
    if (len > 0) std::memcpy(room, line, len);
    room[len] = '\0';
    event_end_line(event);
    return true;
}

const char* event_next_line(const TimedEvent& event, const char* at) {
    const EventLines& lines = event.lines;
    if (lines.count == 0) return nullptr;
    if (!at) return lines.bytes;
    const char* next = at + std::strlen(at) + 1;
    return next < lines.bytes + lines.size ? next : nullptr;
}

void event_free(TimedEvent* event) {
    std::free(event->lines.bytes);
    for (int32_t i = 0; i < event->rect_count; ++i) {
        av_free(event->rects[i].indices);
        av_free(event->rects[i].palette);
    }
    std::free(event->rects);
    if (event->composed) av_free(event->composed->buffer);
    std::free(event->composed);
    *event = TimedEvent{};
}

void event_recycle(TimedEvent* event, EventLines* spare) {
    if (!spare->bytes && event->lines.bytes) {
        *spare = event->lines;
        // Detached first, or event_free would release the buffer that spare now holds.
        event->lines = EventLines{};
    }
    event_free(event);
}

void event_take_spare(TimedEvent* event, EventLines* spare) {
    if (event->lines.bytes || !spare->bytes) return;
    event->lines = *spare;
    event->lines.size = 0;
    event->lines.count = 0;
    *spare = EventLines{};
}
