// SPDX-License-Identifier: LGPL-2.1-or-later
// The 708 decoder's changes, timed into the events the pipeline makes samples of.
#include "cea708_events.h"

#include "event.h"
#include "ticks.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// The event the pipeline takes for one text: a text event of one line (rows joined by \N, as
// the 608 decoder joins them), from its start for its length in the stream's time base (0:
// none of its own). False when memory ran out.
bool push_text_event(const std::string& text, int64_t pts, int64_t length, AVRational tb, EventQueue* out) {
    if (!event_queue_reserve(out, 1)) return false;
    Decoded d;
    d.kind = Decoded::Kind::Event;
    TimedEvent& e = d.event;
    e.kind = EventKind::Text;
    e.untimed = pts == AV_NOPTS_VALUE;
    e.start_ticks = e.untimed ? kEventNoTime : av_rescale_q(pts, tb, kTickBase);
    e.end = length > 0 ? EventEnd::Given : EventEnd::Unknown;
    e.duration_ticks = length > 0 ? av_rescale_q(length, tb, kTickBase) : 0;
    // Our own text: no markup to strip but the ASS tags every text sample carries as they are.
    if (!event_add_line(&e, text.data(), text.size())) {
        event_free(&e);
        return false;
    }
    return event_queue_push(out, d);
}

// The length from start to end, or 0 (none) when either is unknown.
int64_t length_between(int64_t start, int64_t end) {
    if (start == AV_NOPTS_VALUE || end == AV_NOPTS_VALUE || end <= start) return 0;
    return end - start;
}

} // namespace

void cea708_events_select(Cea708Events& e, int service, AVRational tb) {
    e.time_base = tb;
    // DLY counts tenths of a second: the decoder needs the stream's ticks per second.
    const int64_t ticks_per_second = tb.num > 0 ? tb.den / tb.num : 0;
    e.decoder.select(service, ticks_per_second);
    e.showing = false;
}

bool cea708_events_feed(Cea708Events& e, const uint8_t* triplets, size_t count, int64_t pts, EventQueue* out) {
    e.decoder.feed(triplets, count, pts);
    captions::CaptionChange change;
    while (e.decoder.next_change(change)) {
        if (e.showing) {
            e.showing = false;
            const int64_t length = length_between(e.shown.time, change.time);
            if (!push_text_event(e.shown.text, e.shown.time, length, e.time_base, out)) return false;
        }
        if (change.text.empty()) continue;
        e.shown.time = change.time;
        e.shown.text.swap(change.text);
        e.showing = true;
    }
    return true;
}

bool cea708_events_finish(Cea708Events& e, int64_t stream_end, EventQueue* out) {
    if (!e.showing) return true;
    e.showing = false;
    return push_text_event(e.shown.text, e.shown.time, length_between(e.shown.time, stream_end), e.time_base, out);
}

void cea708_events_reset(Cea708Events& e) {
    e.decoder.reset();
    e.showing = false;
}
