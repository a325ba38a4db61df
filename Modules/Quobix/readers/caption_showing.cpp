// SPDX-License-Identifier: LGPL-2.1-or-later
// Caption changes timed into text events.
#include "caption_showing.h"

#include "event.h"
#include "ticks.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// The event the pipeline takes for one text: a text event of one line (rows joined by \N), from
// its start for its length in the stream's time base (0: none of its own). False when memory
// ran out.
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

bool caption_showing_change(CaptionShowing& c, int64_t time, std::string& text, EventQueue* out) {
    if (!c.text.empty() && !push_text_event(c.text, c.since, length_between(c.since, time), c.time_base, out)) {
        return false;
    }
    c.since = time;
    c.text.swap(text);
    return true;
}

bool caption_showing_finish(CaptionShowing& c, int64_t stream_end, EventQueue* out) {
    if (c.text.empty()) return true;
    const bool ok = push_text_event(c.text, c.since, length_between(c.since, stream_end), c.time_base, out);
    c.text.clear();
    return ok;
}
