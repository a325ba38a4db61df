// SPDX-License-Identifier: LGPL-2.1-or-later
// The 708 decoder's changes, timed into the events the pipeline makes samples of.
#include "cea708_events.h"

void cea708_events_select(Cea708Events& e, int service, AVRational tb) {
    e.shown.time_base = tb;
    // DLY counts tenths of a second: the decoder needs the stream's ticks per second.
    const int64_t ticks_per_second = tb.num > 0 ? tb.den / tb.num : 0;
    e.decoder.select(service, ticks_per_second);
    caption_showing_reset(e.shown);
}

bool cea708_events_feed(Cea708Events& e, const uint8_t* triplets, size_t count, int64_t pts, EventQueue* out) {
    e.decoder.feed(triplets, count, pts);
    captions::CaptionChange change;
    while (e.decoder.next_change(change)) {
        if (!caption_showing_change(e.shown, change.time, change.text, out)) return false;
    }
    return true;
}

bool cea708_events_finish(Cea708Events& e, int64_t stream_end, EventQueue* out) {
    return caption_showing_finish(e.shown, stream_end, out);
}

void cea708_events_reset(Cea708Events& e) {
    e.decoder.reset();
    caption_showing_reset(e.shown);
}
