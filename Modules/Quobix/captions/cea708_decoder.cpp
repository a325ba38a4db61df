// SPDX-License-Identifier: LGPL-2.1-or-later
// The CEA-708 decoder: packets assembled, the chosen service's blocks interpreted, what shows
// compared after every picture.
#include "cea708_decoder.h"

#include "cc_data.h"

#include <cstring>

namespace captions {

namespace {

// Turns each picture's triplets into a queue of timed text changes. Triplets build up packets, a
// finished or cut packet hands the chosen service's blocks to the interpreter, and one comparison
// after the last triplet decides whether a change is queued.
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

Cea708Decoder::Cea708Decoder(int service, int64_t ticks_per_second) {
    // Zeroed first because the reset reached through select reads the windows' flags.
    std::memset(&assembler_, 0, sizeof assembler_);
    std::memset(&service_, 0, sizeof service_);
    select(service, ticks_per_second);
}

void Cea708Decoder::select(int service, int64_t ticks_per_second) {
    service_number_ = service;
    service_.ticks_per_second = ticks_per_second > 0 ? ticks_per_second : kTicksPerSecond;
    reset();
}

void Cea708Decoder::reset() {
    dtvcc_assembler_reset(assembler_);
    cea708_service_reset(service_);
    // Resetting the service raises this flag if a window was visible; left set, it would outlive
    // the seek.
    service_.changed = false;
    shown_.clear();
    changes_.clear();
    next_ = 0;
    lost_packets_ = 0;
}

// A resumed command may start another delay, hence the loop: one ending at 5 s that releases a 1 s
// DLY ends again at 6 s, and a call at 7 s publishes both.
void Cea708Decoder::feed(const uint8_t* triplets, size_t count, int64_t time) {
    // A delay that ended between pictures shows its commands' work at its own end.
    int64_t ended = 0;
    while (cea708_service_resume(service_, time, ended)) publish(ended);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = triplets + i * kTripletBytes;
        bool lost = false;
        DtvccStep step = dtvcc_push(assembler_, t, lost);
        if (step == DtvccStep::Cut) {
            take_packet(time);
            // The cut packet's missing end may have held the rest of a command.
            cea708_service_drop_partial(service_);
            // The first push only reported the cut, so the same triplet goes in again once the old
            // packet is taken.
            step = dtvcc_push(assembler_, t, lost);
        }
        if (lost) {
            ++lost_packets_;
            cea708_service_drop_partial(service_);
        }
        if (step == DtvccStep::Complete) take_packet(time);
    }
    publish(time);
}

void Cea708Decoder::take_packet(int64_t time) {
    // Blocks start after the packet's one-byte header.
    size_t at = 1;
    DtvccBlock block;
    while (dtvcc_next_block(assembler_.bytes, assembler_.size, &at, block)) {
        if (block.service == service_number_) cea708_service_push(service_, block.data, block.size, time);
    }
}

void Cea708Decoder::publish(int64_t time) {
    if (!service_.changed) return;
    service_.changed = false;
    cea708_service_text(service_, composed_);
    if (composed_ == shown_) return;
    shown_ = composed_;
    // Storage is reclaimed only once every queued change has been taken, so next_ stays valid.
    if (next_ == changes_.size()) {
        changes_.clear();
        next_ = 0;
    }
    changes_.push_back({time, shown_});
}

bool Cea708Decoder::next_change(CaptionChange& out) {
    if (next_ == changes_.size()) return false;
    CaptionChange& c = changes_[next_++];
    out.time = c.time;
    out.text.swap(c.text);
    return true;
}

}  // namespace captions
