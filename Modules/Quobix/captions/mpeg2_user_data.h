// SPDX-License-Identifier: LGPL-2.1-or-later
// Caption data in MPEG-2 video packets, read without decoding: user data (start code 00 00 01
// B2) holding ATSC A/53 cc_data ("GA94", type 3), or the older DVD form ("CC" 01 F8), which a
// DVD puts in the user data of each GOP for all of its pictures.
#ifndef QUOBIX_CAPTIONS_MPEG2_USER_DATA_H
#define QUOBIX_CAPTIONS_MPEG2_USER_DATA_H

#include "cc_data.h"

#include <cstddef>
#include <cstdint>

namespace captions {

// Appends to out the triplets of every caption user data in the packet, in stream order. As
// FFmpeg's MPEG-2 decoder does, user data counts wherever it stands (A/53 puts it after the
// picture header, DVDs after the GOP header); its identifier says what it is. DVD caption
// words become triplets 0xFC (field 1) and 0xFD (field 2), the field alternating from the one
// caption_odd_field_first names. A damaged user data block costs that block only; the work is
// one pass over the packet. Returns the number of caption blocks found.
int extract_mpeg2_captions(const uint8_t* packet, size_t size, CcTriplets& out);

}  // namespace captions

#endif
