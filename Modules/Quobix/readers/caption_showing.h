// SPDX-License-Identifier: LGPL-2.1-or-later
// What a caption decoder of our own shows, as the events the pipeline makes samples of: each
// text from the change that shows it to the next change (paint-on style: every change ends the
// sample showing and starts the next). A change to nothing ends the sample and starts none.
#ifndef QUOBIX_CAPTION_SHOWING_H
#define QUOBIX_CAPTION_SHOWING_H

#include "queues.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct CaptionShowing {
    std::string text;       // on screen, waiting for the change that ends it ("": nothing)
    int64_t since;          // when it began to show (time_base)
    AVRational time_base;   // of the times given
};

// From time on, text shows ("": nothing); it is taken (swapped with what showed). Appends the
// sample the change ends. False when memory ran out.
bool caption_showing_change(CaptionShowing& c, int64_t time, std::string& text, EventQueue* out);

// At the stream's end: the text still showing, until stream_end (AV_NOPTS_VALUE: unknown).
bool caption_showing_finish(CaptionShowing& c, int64_t stream_end, EventQueue* out);

// Nothing on screen: for seeks and stream changes.
inline void caption_showing_reset(CaptionShowing& c) { c.text.clear(); }

#endif
