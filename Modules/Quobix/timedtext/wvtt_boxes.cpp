// SPDX-License-Identifier: LGPL-2.1-or-later
// The cue boxes of an MP4 WebVTT sample (ISO/IEC 14496-30): vttc (a cue: payl its text, sttg
// its settings, iden its id, ctim its time), vtte (no cue), vtta (a comment).
#include "timedtext.h"

#include <cstring>

namespace {

struct Box {
    char type[4];
    const uint8_t* body;
    size_t body_size;
};

uint32_t read_u32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The box at *p within [*p, end); advances *p past it. False for a box that does not fit.
bool next_box(const uint8_t** p, const uint8_t* end, Box* box) {
    size_t left = static_cast<size_t>(end - *p);
    if (left < 8) return false;
    uint64_t size = read_u32(*p);
    size_t header = 8;
    std::memcpy(box->type, *p + 4, 4);
    if (size == 1) {
        if (left < 16) return false;
        size = (uint64_t{read_u32(*p + 8)} << 32) | read_u32(*p + 12);
        header = 16;
    } else if (size == 0) {
        size = left;  // to the end of its parent
    }
    if (size < header || size > left) return false;
    box->body = *p + header;
    box->body_size = static_cast<size_t>(size) - header;
    *p += size;
    return true;
}

bool is_type(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

} // namespace

bool wvtt_sample_text(const uint8_t* data, size_t size, std::string* text, std::string* reason) {
    text->clear();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    std::string sample_text;
    Box box;
    while (p < end) {
        if (!next_box(&p, end, &box)) {
            *reason = "a WebVTT box runs past the sample";
            return false;
        }
        if (!is_type(box, "vttc")) continue;  // vtte, vtta and boxes we do not know add nothing
        const uint8_t* q = box.body;
        const uint8_t* cue_end = box.body + box.body_size;
        Box child;
        while (q < cue_end) {
            if (!next_box(&q, cue_end, &child)) {
                *reason = "a WebVTT box runs past its cue box";
                return false;
            }
            if (!is_type(child, "payl")) continue;
            // The payload is the cue's text without a terminator; a stray NUL ends it.
            const char* chars = reinterpret_cast<const char*>(child.body);
            size_t n = strnlen(chars, child.body_size);
            if (n == 0) continue;
            if (!sample_text.empty()) sample_text += '\n';
            sample_text.append(chars, n);
        }
    }
    *text = std::move(sample_text);
    return true;
}
