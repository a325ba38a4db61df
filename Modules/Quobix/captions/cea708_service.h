// SPDX-License-Identifier: LGPL-2.1-or-later
// One CEA-708 caption service: its eight windows and the interpreter of its code sets (C0, C1,
// G0, G1, and G2, G3, C2, C3 behind EXT1). Service blocks' bytes go into the service input
// buffer and are carried out a whole command at a time, so a command may span blocks; DLY
// holds the buffer back until its time or until DLC, RST or a full buffer ends the delay.
#ifndef QUOBIX_CAPTIONS_CEA708_SERVICE_H
#define QUOBIX_CAPTIONS_CEA708_SERVICE_H

#include "cea708_window.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace captions {

constexpr int kCea708Windows = 8;
// The service input buffer of CEA-708's decoder model.
constexpr size_t kCea708InputBytes = 128;

// Zero-filled, then cea708_service_reset: a service before its first command.
struct Cea708Service {
    Cea708Window windows[kCea708Windows];
    int current;                       // the current window, -1 for none
    uint8_t input[kCea708InputBytes];  // bytes not yet carried out
    size_t input_size;
    bool delayed;                      // a DLY holds the input back...
    int64_t delay_end;                 // ...until then
    int64_t ticks_per_second;          // the unit of the times given, for DLY's tenths
    bool changed;                      // what the visible windows show may have changed
};

// Every window deleted, no current window, the input and any delay dropped (RST's effect).
// ticks_per_second stays.
void cea708_service_reset(Cea708Service& s);

// Takes one service block's bytes, received at time now, and carries out every command they
// complete (unless a delay holds them).
void cea708_service_push(Cea708Service& s, const uint8_t* bytes, size_t size, int64_t now);

// Ends a delay whose time has come by now, carrying out what it held at the delay's end, which
// goes into ended (the commands may meet another DLY, or an RST that forgets the delay). False
// when there was no delay that ended by now.
bool cea708_service_resume(Cea708Service& s, int64_t now, int64_t& ended);

// Drops the bytes of a command that has not been completed: the data that would complete it
// was lost.
void cea708_service_drop_partial(Cea708Service& s);

// The text of the visible windows into out (replacing it): in window priority order, then by
// anchor from the top and from the left, then by window number; rows joined by "\N".
void cea708_service_text(const Cea708Service& s, std::string& out);

}  // namespace captions

#endif
