// SPDX-License-Identifier: LGPL-2.1-or-later
// Text samples: the stripped text of every line of an event, each followed by a backslash and
// an 'n', in the instance's sample buffer.
#include "sample.h"

#include <cstring>

namespace {

constexpr int64_t kTextSlack = 1024;  // room beyond the event's own bytes
constexpr uint32_t kSizeOutSlack = 512;
constexpr char kEmptyText[] = "...";

} // namespace

int build_text_sample(demux_plugin_s* inst, const TimedEvent& event, uint32_t* size_out) {
    if (!reserve_sample_buf(inst, kTextSlack + event.lines.size)) return -1;

    MEDIA_FRAME* frame = inst->cur_frame;
    frame->kind = kSampleKindText;
    frame->kind_aux = 0;
    frame->data[0] = inst->sample_buf;
    // Zeroing what earlier samples wrote leaves the whole buffer zero-filled, as a text sample
    // starts, without going over the rest of it each time: one long cue grows it for good.
    std::memset(inst->sample_buf, 0, static_cast<size_t>(inst->sample_buf_used));

    char* out = reinterpret_cast<char*>(inst->sample_buf);
    char* p = out;
    int64_t counted = 0; // bytes the lines take with their separators
    for (const char* line = event_next_line(event, nullptr); line; line = event_next_line(event, line)) {
        const size_t k = std::strlen(line);
        counted += static_cast<int64_t>(k) + 3;
        // Once a line does not fit, every later one is dropped too: counted keeps growing.
        if (counted >= inst->sample_buf_size) continue;
        std::memcpy(p, line, k);
        p[k] = '\\';
        p[k + 1] = 'n';
        p[k + 2] = '\0';
        p += k + 2;
    }
    if (out[0] == '\0') std::memcpy(out, kEmptyText, sizeof kEmptyText);

    frame->text_size = static_cast<int32_t>(std::strlen(out));
    inst->sample_buf_used = frame->text_size + 1; // the text and its terminator: nothing beyond
    const uint32_t with_slack = static_cast<uint32_t>(frame->text_size) + kSizeOutSlack;
    const uint32_t capacity = static_cast<uint32_t>(inst->sample_buf_size);
    *size_out = with_slack < capacity ? with_slack : capacity;
    return 1;
}
