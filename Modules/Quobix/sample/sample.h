// SPDX-License-Identifier: LGPL-2.1-or-later
// Turning one decoded event into the instance's current sample (cur_frame + sample_buf).
#ifndef QUOBIX_SAMPLE_H
#define QUOBIX_SAMPLE_H

#include "event.h"
#include "record.h"

#include <cstdint>

// The growth rule of the one sample buffer: reused while needed fits sample_buf_size, else
// replaced by a zero-filled buffer of exactly needed bytes (sample_buf_used back at 0: each
// sample that writes bytes raises it to cover them). False when needed is not a positive 32-bit
// size or the allocation fails; the old buffer then stays as it was.
bool reserve_sample_buf(demux_plugin_s* inst, int64_t needed);

// Builds a text sample from a text event: each line followed by a backslash and an 'n', "..."
// for an event without lines. Returns 1 and writes *size_out, or -1 when the buffer cannot be
// had (cur_frame untouched).
int build_text_sample(demux_plugin_s* inst, const TimedEvent& event, uint32_t* size_out);

// Builds a picture sample from a picture event: the composite of all its rectangles over their
// bounding box, or its composed picture. Returns 1 and writes *size_out; 0 for an empty box (no
// rectangle, no picture), or one larger than kMaxPicturePixels (nothing written); -1 when the
// buffer cannot be had.
int build_picture_sample(demux_plugin_s* inst, const TimedEvent& event, uint32_t* size_out);

// Frees the picture scaler and nulls it; destroy's step for it.
void release_picture_scaler(demux_plugin_s* inst);

#endif
