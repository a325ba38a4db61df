// SPDX-License-Identifier: LGPL-2.1-or-later
// A cue longer than a sample's 32-bit duration (214.748 s) reaches the tool as consecutive
// samples of the same text, every one but the last INT32_MAX ticks long. The cue formats write
// such pieces back as the one cue they are.
#ifndef QUOBIX_TOOLS_CUE_PIECES_H
#define QUOBIX_TOOLS_CUE_PIECES_H

#include "output.h"

#include <cstdint>

namespace dump {

// A writer of text cues that holds each cue until the next sample shows whether it goes on.
class CueWriter : public SampleWriter {
public:
    void write(const Sample& s) override {
        if (s.picture) return;
        if (holding_ && last_piece_full_ && held_.end_ticks() == s.start_ticks && held_.text == s.text) {
            held_.duration_ticks += s.duration_ticks;
        } else {
            flush();
            held_ = s;
            holding_ = true;
        }
        last_piece_full_ = s.duration_ticks == INT32_MAX;
    }
    void finish() override { flush(); }
    bool shows_pictures() const override { return false; }

protected:
    // Writes one whole cue.
    virtual void write_cue(const Sample& cue) = 0;
    // Writes the cue still held; the derived writer's destructor calls it too, for a run that
    // failed after it.
    void flush() {
        if (!holding_) return;
        holding_ = false;
        write_cue(held_);
    }

private:
    Sample held_;
    bool holding_ = false;
    bool last_piece_full_ = false; // the last sample held lasted as long as a sample can
};

}  // namespace dump

#endif
