// SPDX-License-Identifier: LGPL-2.1-or-later
// Presentation order for the caption data of pictures read in decoding order.
//
// Video packets come in decoding order; a B-frame stream shows its pictures in another order, and
// captions fed in decoding order spell "HELLO" as "LLHEO". The window holds pictures sorted by
// pts and lets the earliest go once it holds more than `depth` of them: a stream that reorders
// by at most depth pictures (H.264 max_num_reorder_frames, HEVC sps_max_num_reorder_pics) can
// then deliver no later picture with an earlier pts. Pictures without caption data may be left
// out: they only make the window release later, never out of order.
#ifndef QUOBIX_CAPTIONS_REORDER_WINDOW_H
#define QUOBIX_CAPTIONS_REORDER_WINDOW_H

#include "cc_data.h"

#include <cstddef>
#include <cstdint>

namespace captions {

// One picture's caption data and its time (stream time base; the caller substitutes dts or a
// guess for a picture without pts, as the window only compares the values).
struct CaptionPicture {
    int64_t pts;
    int64_t duration;
    CcTriplets triplets;
};

// As VLC's cc.h keeps up to 64 pictures: no real stream reorders by more than 16.
constexpr size_t kReorderCapacity = 64;

// A plain struct, valid zero-filled (depth 0: every picture goes straight through). About 14 KB:
// keep it in allocated state, not on the stack.
struct ReorderWindow {
    CaptionPicture slots[kReorderCapacity];
    uint8_t order[kReorderCapacity];  // slot indexes of the held pictures, by pts, equal pts in arrival order
    size_t count;
    size_t depth;
    CaptionPicture released;  // what push and drain hand out lives here until the next call
};

// Empties the window and sets the depth, clamped to kReorderCapacity - 1.
void reorder_window_init(ReorderWindow& w, int depth);

// Forgets every held picture (seeks, stream changes); the depth stays.
void reorder_window_clear(ReorderWindow& w);

// Takes a copy of picture. When the window then holds more than depth pictures, the earliest
// leaves and is returned (valid until the next call on w); otherwise null.
const CaptionPicture* reorder_window_push(ReorderWindow& w, const CaptionPicture& picture);

// The earliest held picture, removed from the window, or null when empty: at the end of the
// stream, call until null.
const CaptionPicture* reorder_window_drain(ReorderWindow& w);

}  // namespace captions

#endif
