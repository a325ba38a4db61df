// SPDX-License-Identifier: LGPL-2.1-or-later
// The event record's lines and its release.
#include "event.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

bool event_add_line(TimedEvent* event, const char* line, size_t len) {
    EventLines& lines = event->lines;
    const int64_t needed = lines.size + static_cast<int64_t>(len) + 1;
    if (needed > lines.room) {
        int64_t room = lines.room > 0 ? lines.room : 64;
        while (room < needed) room *= 2;
        auto* grown = static_cast<char*>(std::realloc(lines.bytes, static_cast<size_t>(room)));
        if (!grown) return false;
        lines.bytes = grown;
        lines.room = room;
    }
    if (len > 0) std::memcpy(lines.bytes + lines.size, line, len);
    lines.bytes[lines.size + static_cast<int64_t>(len)] = '\0';
    lines.size = needed;
    ++lines.count;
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
    av_free(event->composed.buffer);
    *event = TimedEvent{};
}
