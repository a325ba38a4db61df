// SPDX-License-Identifier: LGPL-2.1-or-later
// The pts-sorted window of caption pictures.
#include "reorder_window.h"

#include <cstring>

namespace captions {

namespace {

// A slot no held picture uses: the held ones are exactly those named in order[0, count).
size_t free_slot(const ReorderWindow& w) {
    bool used[kReorderCapacity] = {};
    for (size_t i = 0; i < w.count; ++i) used[w.order[i]] = true;
    size_t slot = 0;
    while (used[slot]) ++slot;
    return slot;
}

const CaptionPicture* take_earliest(ReorderWindow& w) {
    if (w.count == 0) return nullptr;
    w.released = w.slots[w.order[0]];
    std::memmove(w.order, w.order + 1, w.count - 1);
    --w.count;
    return &w.released;
}

}  // namespace

void reorder_window_init(ReorderWindow& w, int depth) {
    w.count = 0;
    if (depth < 0) depth = 0;
    w.depth = static_cast<size_t>(depth) < kReorderCapacity ? static_cast<size_t>(depth) : kReorderCapacity - 1;
}

void reorder_window_clear(ReorderWindow& w) { w.count = 0; }

const CaptionPicture* reorder_window_push(ReorderWindow& w, const CaptionPicture& picture) {
    // depth is below the capacity, so a full window has already let its earliest go.
    const size_t slot = free_slot(w);
    w.slots[slot] = picture;
    size_t at = w.count;
    while (at > 0 && w.slots[w.order[at - 1]].pts > picture.pts) --at;
    std::memmove(w.order + at + 1, w.order + at, w.count - at);
    w.order[at] = static_cast<uint8_t>(slot);
    ++w.count;
    return w.count > w.depth ? take_earliest(w) : nullptr;
}

const CaptionPicture* reorder_window_drain(ReorderWindow& w) { return take_earliest(w); }

}  // namespace captions
