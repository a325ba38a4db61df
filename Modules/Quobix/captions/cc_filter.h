// SPDX-License-Identifier: LGPL-2.1-or-later
// What reaches FFmpeg's 608 decoder: CC1 alone, from its first caption-mode command on.
//
// FFmpeg 5.1's ccaption_dec keeps no channels apart inside a field (it obeys channel 2's
// control codes as its own, so CC2 text mixes into CC1), and it starts in roll-up mode (a
// stream that begins inside a pop-on caption shows the loading text at once, mistimed). So the
// pairs are filtered here first, as ExoPlayer's Cea608Decoder selects a channel: field-1 pairs
// only, each going to the channel of the last control code (its channel bit, 0x08 of the first
// byte), and none of CC1 until a caption-mode command of CC1 (resume caption loading, roll-up,
// resume direct captioning) says how to show them, or an erase of the non-displayed memory or an
// end of caption, which only pop-on captions use (what follows an ENM is a whole caption; what
// an EOC shows was loaded in pop-on mode). Text-mode commands of channel 1 (text
// restart, resume text display) start a text service that shares the channel's bits; its data
// is held back again until the next caption-mode command.
// cc_channel_filter.h follows any of CC1-CC4 the same way; this filter is its first channel.
#ifndef QUOBIX_CAPTIONS_CC_FILTER_H
#define QUOBIX_CAPTIONS_CC_FILTER_H

#include <cstddef>
#include <cstdint>

namespace captions {

// Zero-filled is the state of a stream's start: channel 1, no caption mode yet.
struct Cc608Filter {
    uint8_t channel;    // the field's data channel of the last control code: 0 first (CC1), 1 second (CC2)
    bool caption_mode;  // a caption-mode command of the followed channel has arrived (and no text-mode one since)
    // The caption mode was started by ENM or EOC, not by a command naming it: the decoder must
    // be put in pop-on mode (a resume caption loading) before the pairs just copied. The reader
    // clears it once it has done so.
    bool pop_on_implied;
};

// Back to the start state; called on every seek, so that pairs from before the seek position
// never mix with the new ones.
inline void cc608_filter_reset(Cc608Filter& f) {
    f.channel = 0;
    f.caption_mode = false;
    f.pop_on_implied = false;
}

// Copies to out, in order and unchanged, the triplets of in (count triplets) that FFmpeg's
// decoder should see: valid field-1 pairs of CC1 after the caption mode is known. Padding,
// invalid slots, field-2 and 708 triplets are left out. out has room for count triplets (it
// may be in itself: the copy only moves triplets towards the front). Returns the number copied.
size_t cc608_filter_cc1(Cc608Filter& f, const uint8_t* in, size_t count, uint8_t* out);

}  // namespace captions

#endif
