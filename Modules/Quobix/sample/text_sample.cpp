// SPDX-License-Identifier: LGPL-2.1-or-later
// Text samples: the stripped text of every line of an event, each followed by a backslash and
// an 'n', in the instance's sample buffer.
#include "sample.h"
#include "text.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int64_t kTextSlack = 1024;  // room beyond the event's own bytes
constexpr uint32_t kSizeOutSlack = 512;
constexpr char kEmptyText[] = "...";

char* rect_line(const AVSubtitleRect* rect, bool ass) { return ass ? rect->ass : rect->text; }

} // namespace

int build_text_sample(demux_plugin_s* inst, const AVSubtitle& event, uint32_t* size_out) {
    const bool ass = event.rects[0]->type == SUBTITLE_ASS;
    int64_t needed = kTextSlack;
    for (unsigned i = 0; i < event.num_rects; ++i) {
        if (const char* line = rect_line(event.rects[i], ass)) needed += std::strlen(line);
    }
    if (!reserve_sample_buf(inst, needed)) return -1;

    MEDIA_FRAME* frame = inst->cur_frame;
    frame->kind = kSampleKindText;
    frame->kind_aux = 0;
    frame->data[0] = inst->sample_buf;
    // Zeroing what earlier samples wrote leaves the whole buffer zero-filled, as a text sample
    // starts, without going over the rest of it each time: one long cue grows it for good.
    std::memset(inst->sample_buf, 0, static_cast<size_t>(inst->sample_buf_used));

    char* out = reinterpret_cast<char*>(inst->sample_buf);
    char* p = out;
    int64_t counted = 0; // bytes the lines would take before stripping, with their separators
    for (unsigned i = 0; i < event.num_rects; ++i) {
        const char* line = parseassfun(inst, rect_line(event.rects[i], ass));
        if (!line || !*line) continue;
        counted += static_cast<int64_t>(std::strlen(line)) + 3;
        // Once a line does not fit, every later one is dropped too: counted keeps growing.
        if (counted >= inst->sample_buf_size) continue;
        StripTags(line, p, inst->sample_buf_size);
        const size_t k = std::strlen(p);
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
