// SPDX-License-Identifier: LGPL-2.1-or-later
// A CEA-708 service as events: the decoder's changes of what the service shows, each text
// shown from its change to the next one (paint-on style: every change ends the sample showing
// and starts the next). A change to nothing shows ends the sample and starts none.
#ifndef QUOBIX_CEA708_EVENTS_H
#define QUOBIX_CEA708_EVENTS_H

#include "caption_showing.h"
#include "cea708_decoder.h"
#include "queues.h"

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

struct Cea708Events {
    captions::Cea708Decoder decoder;
    CaptionShowing shown;
};

// Follows service (1-6) of a stream whose times are in tb, from a stream's start.
void cea708_events_select(Cea708Events& e, int service, AVRational tb);

// Takes one picture's cc_data triplets (count of them) at pts, in presentation order, and
// appends the samples it ends. False when memory ran out.
bool cea708_events_feed(Cea708Events& e, const uint8_t* triplets, size_t count, int64_t pts, EventQueue* out);

// At the stream's end: the text still showing, until stream_end (AV_NOPTS_VALUE: unknown).
bool cea708_events_finish(Cea708Events& e, int64_t stream_end, EventQueue* out);

// Nothing shown, nothing assembled: for seeks and stream changes.
void cea708_events_reset(Cea708Events& e);

#endif
