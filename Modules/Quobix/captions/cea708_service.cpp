// SPDX-License-Identifier: LGPL-2.1-or-later
// A CEA-708 service's command interpreter: command lengths, the code sets, and the delay.
#include "cea708_service.h"

#include <algorithm>
#include <cstring>

namespace captions {

namespace {

// C0
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kHorizontalCarriageReturn = 0x0E;
constexpr uint8_t kExt1 = 0x10;
constexpr uint8_t kP16 = 0x18;
// C1
constexpr uint8_t kSetCurrentWindow0 = 0x80;
constexpr uint8_t kSetCurrentWindow7 = 0x87;
constexpr uint8_t kClearWindows = 0x88;
constexpr uint8_t kDisplayWindows = 0x89;
constexpr uint8_t kHideWindows = 0x8A;
constexpr uint8_t kToggleWindows = 0x8B;
constexpr uint8_t kDeleteWindows = 0x8C;
constexpr uint8_t kDelay = 0x8D;
constexpr uint8_t kDelayCancel = 0x8E;
constexpr uint8_t kReset = 0x8F;
constexpr uint8_t kSetPenAttributes = 0x90;
constexpr uint8_t kSetPenLocation = 0x92;
constexpr uint8_t kDefineWindow0 = 0x98;
constexpr uint8_t kDefineWindow7 = 0x9F;

constexpr uint8_t kItalics = 0x80;  // SetPenAttributes, second parameter
constexpr uint8_t kPenRowMask = 0x0F;
constexpr uint8_t kPenColumnMask = 0x3F;
constexpr uint8_t kC3LengthMask = 0x1F;  // the variable-length C3 codes' header byte
constexpr int kTenthsPerSecond = 10;

constexpr uint32_t kMusicNote = 0x266A;  // G0 0x7F
// What a decoder shows for a character it has no glyph for.
constexpr uint32_t kUnsupported = '_';

// Each C1 code's length with its parameters, from 0x80.
constexpr uint8_t kC1Lengths[32] = {
    1, 1, 1, 1, 1, 1, 1, 1,  // CW0-CW7
    2, 2, 2, 2, 2, 2,        // CLW DSW HDW TGW DLW DLY
    1, 1,                    // DLC RST
    3, 4, 3,                 // SPA SPC SPL
    1, 1, 1, 1,              // reserved
    5,                       // SWA
    7, 7, 7, 7, 7, 7, 7, 7,  // DF0-DF7
};

struct Mapped {
    uint8_t code;
    uint32_t unicode;
};
// G2: the symbols beside ASCII (transparent spaces are spaces), and box drawing; G3: the [CC]
// logo, nearest as SQUARE CC.
constexpr Mapped kG2G3[] = {
    {0x20, 0x0020}, {0x21, 0x00A0}, {0x25, 0x2026}, {0x2A, 0x0160}, {0x2C, 0x0152}, {0x30, 0x2588},
    {0x31, 0x2018}, {0x32, 0x2019}, {0x33, 0x201C}, {0x34, 0x201D}, {0x35, 0x2022}, {0x39, 0x2122},
    {0x3A, 0x0161}, {0x3C, 0x0153}, {0x3D, 0x2120}, {0x3F, 0x0178}, {0x76, 0x215B}, {0x77, 0x215C},
    {0x78, 0x215D}, {0x79, 0x215E}, {0x7A, 0x2502}, {0x7B, 0x2510}, {0x7C, 0x2514}, {0x7D, 0x2500},
    {0x7E, 0x2518}, {0x7F, 0x250C}, {0xA0, 0x33C4},
};

uint32_t extended_character(uint8_t code) {
    for (const Mapped& m : kG2G3)
        if (m.code == code) return m.unicode;
    return kUnsupported;
}

// The length of the command at p (n bytes there), or 0 when it is not all there yet.
size_t command_length(const uint8_t* p, size_t n) {
    const uint8_t c = p[0];
    size_t length = 1;
    if (c == kExt1) {
        if (n < 2) return 0;
        const uint8_t e = p[1];
        if (e < 0x20) {
            length = 2 + (e >> 3);  // C2: 0, 1, 2 or 3 parameter bytes by range
        } else if (e >= 0x80 && e < 0x88) {
            length = 6;             // C3, fixed: 4 parameter bytes
        } else if (e >= 0x88 && e < 0x90) {
            length = 7;             // C3, fixed: 5
        } else if (e >= 0x90 && e < 0xA0) {
            if (n < 3) return 0;    // C3, variable: a header byte holds the length
            length = 3 + (p[2] & kC3LengthMask);
        } else {
            length = 2;             // a G2 or G3 character
        }
    } else if (c > kExt1 && c < kP16) {
        length = 2;
    } else if (c >= kP16 && c < 0x20) {
        length = 3;
    } else if (c >= 0x80 && c < 0xA0) {
        length = kC1Lengths[c - 0x80];
    }
    return length <= n ? length : 0;
}

Cea708Window* current_window(Cea708Service& s) {
    if (s.current < 0) return nullptr;
    Cea708Window& w = s.windows[s.current];
    return w.defined ? &w : nullptr;
}

void write(Cea708Service& s, uint32_t code) {
    if (Cea708Window* w = current_window(s)) {
        cea708_window_write(*w, code);
        s.changed = s.changed || w->visible;
    }
}

void control_c0(Cea708Service& s, const uint8_t* p) {
    const uint8_t c = p[0];
    if (c == kExt1) {
        const uint8_t e = p[1];
        // C2 and C3 hold no code a text decoder acts on: their bytes are skipped.
        if ((e >= 0x20 && e < 0x80) || e >= 0xA0) write(s, extended_character(e));
        return;
    }
    // P16 announces a character of a 16-bit set that CEA-708 leaves undefined.
    if (c == kP16) return write(s, kUnsupported);
    Cea708Window* w = current_window(s);
    if (!w) return;  // NUL, ETX and the reserved codes do nothing either
    switch (c) {
    case kBackspace: cea708_window_backspace(*w); break;
    case kFormFeed: cea708_window_form_feed(*w); break;
    case kCarriageReturn: cea708_window_carriage_return(*w); break;
    case kHorizontalCarriageReturn: cea708_window_home_return(*w); break;
    default: return;
    }
    s.changed = s.changed || w->visible;
}

// CLW, DSW, HDW, TGW and DLW: each window of the bit map that is defined.
void window_map(Cea708Service& s, uint8_t command, uint8_t map) {
    for (int i = 0; i < kCea708Windows; ++i) {
        Cea708Window& w = s.windows[i];
        if (!(map & (1u << i)) || !w.defined) continue;
        const bool was_visible = w.visible;
        switch (command) {
        case kClearWindows: cea708_window_clear(w); break;
        case kDisplayWindows: w.visible = true; break;
        case kHideWindows: w.visible = false; break;
        case kToggleWindows: w.visible = !w.visible; break;
        case kDeleteWindows:
            cea708_window_delete(w);
            if (s.current == i) s.current = -1;
            break;
        }
        s.changed = s.changed || was_visible || w.visible;
    }
}

void control_c1(Cea708Service& s, const uint8_t* p, int64_t now) {
    const uint8_t c = p[0];
    if (c >= kSetCurrentWindow0 && c <= kSetCurrentWindow7) {
        if (s.windows[c - kSetCurrentWindow0].defined) s.current = c - kSetCurrentWindow0;
    } else if (c >= kClearWindows && c <= kDeleteWindows) {
        window_map(s, c, p[1]);
    } else if (c == kDelay) {
        s.delayed = true;
        s.delay_end = now + p[1] * s.ticks_per_second / kTenthsPerSecond;
    } else if (c == kDelayCancel) {
        s.delayed = false;
    } else if (c == kSetPenAttributes) {
        if (Cea708Window* w = current_window(s)) w->italic = (p[2] & kItalics) != 0;
    } else if (c == kSetPenLocation) {
        if (Cea708Window* w = current_window(s)) cea708_window_set_pen(*w, p[1] & kPenRowMask, p[2] & kPenColumnMask);
    } else if (c >= kDefineWindow0 && c <= kDefineWindow7) {
        Cea708Window& w = s.windows[c - kDefineWindow0];
        const bool was_visible = w.defined && w.visible;
        cea708_window_define(w, p + 1);
        s.current = c - kDefineWindow0;
        s.changed = s.changed || was_visible || w.visible;
    }
    // SPC, SWA and the reserved codes: colours, borders and layout, not kept.
}

void execute(Cea708Service& s, const uint8_t* p, int64_t now) {
    const uint8_t c = p[0];
    if (c < 0x20) {
        control_c0(s, p);
    } else if (c < 0x80) {
        write(s, c == 0x7F ? kMusicNote : c);
    } else if (c < 0xA0) {
        control_c1(s, p, now);
    } else {
        write(s, c);  // G1 is ISO 8859-1's upper half, which Unicode keeps at the same numbers
    }
}

void consume(Cea708Service& s, size_t used) {
    std::memmove(s.input, s.input + used, s.input_size - used);
    s.input_size -= used;
}

// RST: the service starts over, and of its input only what came after the RST (up to end) stays.
void reset_keeping_after(Cea708Service& s, size_t end) {
    consume(s, end);
    const size_t kept = s.input_size;
    cea708_service_reset(s); // empties the input without touching its bytes
    s.input_size = kept;
}

// Carries out the whole commands in the input until a delay begins.
void run(Cea708Service& s, int64_t now) {
    size_t at = 0;
    while (at < s.input_size && !s.delayed) {
        const size_t n = command_length(s.input + at, s.input_size - at);
        if (n == 0) break;
        if (s.input[at] == kReset) {
            reset_keeping_after(s, at + n);
            at = 0;
            continue;
        }
        execute(s, s.input + at, now);
        at += n;
    }
    consume(s, at);
}

// During a delay, DLC and RST act on arrival: DLC ends the delay, RST drops what the delay held.
void act_on_arrival(Cea708Service& s) {
    size_t at = 0;
    while (at < s.input_size) {
        const size_t n = command_length(s.input + at, s.input_size - at);
        if (n == 0) return;
        const uint8_t c = s.input[at];
        if (c == kDelayCancel) {
            std::memmove(s.input + at, s.input + at + n, s.input_size - at - n);
            s.input_size -= n;
            s.delayed = false;
            return;
        }
        if (c == kReset) {
            reset_keeping_after(s, at + n);
            return;
        }
        at += n;
    }
}

}  // namespace

void cea708_service_reset(Cea708Service& s) {
    for (Cea708Window& w : s.windows) {
        s.changed = s.changed || (w.defined && w.visible);
        cea708_window_delete(w);
    }
    s.current = -1;
    s.input_size = 0; // the bytes stay: an RST keeps what followed it
    s.delayed = false;
    s.delay_end = 0;
}

void cea708_service_push(Cea708Service& s, const uint8_t* bytes, size_t size, int64_t now) {
    for (size_t i = 0; i < size; ++i) {
        if (s.input_size == kCea708InputBytes) {
            // A full buffer ends a delay.
            s.delayed = false;
            run(s, now);
            // Only a command longer than the buffer could still fill it: no such command exists.
            if (s.input_size == kCea708InputBytes) s.input_size = 0;
        }
        s.input[s.input_size++] = bytes[i];
    }
    if (s.delayed) act_on_arrival(s);
    if (!s.delayed) run(s, now);
}

bool cea708_service_resume(Cea708Service& s, int64_t now, int64_t& ended) {
    if (!s.delayed || s.delay_end > now) return false;
    ended = s.delay_end;
    s.delayed = false;
    run(s, ended);
    return true;
}

void cea708_service_drop_partial(Cea708Service& s) {
    size_t at = 0;
    while (at < s.input_size) {
        const size_t n = command_length(s.input + at, s.input_size - at);
        if (n == 0) break;
        at += n;
    }
    s.input_size = at;
}

void cea708_service_text(const Cea708Service& s, std::string& out) {
    out.clear();
    int order[kCea708Windows];
    int shown = 0;
    for (int i = 0; i < kCea708Windows; ++i) {
        const Cea708Window& w = s.windows[i];
        if (w.defined && w.visible && cea708_window_has_text(w)) order[shown++] = i;
    }
    std::stable_sort(order, order + shown, [&s](int a, int b) {
        const Cea708Window& x = s.windows[a];
        const Cea708Window& y = s.windows[b];
        if (x.priority != y.priority) return x.priority < y.priority;
        if (x.anchor_down != y.anchor_down) return x.anchor_down < y.anchor_down;
        return x.anchor_across < y.anchor_across;
    });
    bool italic = false;
    for (int i = 0; i < shown; ++i) cea708_window_text(s.windows[order[i]], out, italic);
    cea708_text_close(out, italic);
}

}  // namespace captions
