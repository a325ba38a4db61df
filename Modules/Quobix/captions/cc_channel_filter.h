// SPDX-License-Identifier: LGPL-2.1-or-later
// What reaches FFmpeg's 608 decoder for any of the four caption channels: CC1 and CC2 share
// field 1, CC3 and CC4 field 2, and within a field the two data channels are told apart by the
// control codes (first byte 0x10-0x17: the first channel, 0x18-0x1F: the second). A control
// code switches the field's current channel; characters belong to the channel last switched
// to. The chosen channel's pairs pass from its first caption-mode command on (resume caption
// loading, roll-up, resume direct captioning: the miscellaneous codes 0x14 / 0x1C in field 1,
// 0x15 / 0x1D in field 2, where encoders also write the field-1 form), or from an erase of the
// non-displayed memory or an end of caption, which start pop-on mode (pop_on_implied); a text-mode command of
// the channel (text restart, resume text display) and, in field 2, an XDS packet (first byte
// 0x01-0x0F) hold its data back again until the next caption-mode command, as CEA-608 has a
// caption resumed after either.
//
// FFmpeg 5.1's decoder knows only the first channel's codes and reads one field. So what passes
// is rewritten to the form it reads with data_field 0: a second channel's control bytes move
// to the first channel's (0x18-0x1F to 0x10-0x17, the parity bit kept right) and field-2 pairs
// are marked field 1. CC1's pairs pass unchanged.
#ifndef QUOBIX_CAPTIONS_CC_CHANNEL_FILTER_H
#define QUOBIX_CAPTIONS_CC_CHANNEL_FILTER_H

#include "cc_filter.h"

#include <cstddef>
#include <cstdint>

namespace captions {

enum class CcChannel : uint8_t { Cc1, Cc2, Cc3, Cc4 };

// Copies to out, in order, the triplets of in (count triplets) of channel that FFmpeg's decoder
// should see, rewritten as above. f is the state of one channel's filter (zero-filled or reset
// at a stream's start and on every seek); a filter follows one channel for its whole life.
// Padding, invalid slots, the other field's pairs and 708 triplets are left out. out has room
// for count triplets and may be in. Returns the number copied.
size_t cc608_filter_channel(Cc608Filter& f, CcChannel channel, const uint8_t* in, size_t count, uint8_t* out);

}  // namespace captions

#endif
