// SPDX-License-Identifier: LGPL-2.1-or-later
// The one data buffer an instance's samples live in.
#include "sample.h"

#include <cstdlib>
#include <cstring>

// Grows the buffer but never shrinks it; growing discards the old contents and moves the buffer,
// so pointers taken from sample_buf before the call must be taken again.
bool reserve_sample_buf(demux_plugin_s* inst, int64_t needed) {
    if (needed <= 0 || needed > INT32_MAX) return false;
    if (needed <= inst->sample_buf_size) return true;
    auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(needed)));
    if (!fresh) return false;
    // build_text_sample clears only the first sample_buf_used bytes, so the bytes beyond them must
    // already be zero.
    std::memset(fresh, 0, static_cast<size_t>(needed));
    std::free(inst->sample_buf);
    inst->sample_buf = fresh;
    inst->sample_buf_size = static_cast<int32_t>(needed);
    inst->sample_buf_used = 0;
    return true;
}
