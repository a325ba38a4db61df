// SPDX-License-Identifier: LGPL-2.1-or-later
// ATSC A/53 cc_data: the triplets (marker bits | cc_valid | cc_type, byte 1, byte 2) that carry
// CEA-608 byte pairs (cc_type 0: field 1, 1: field 2) and CEA-708 packets (2, 3) inside video.
// Triplets are kept exactly as they stand in the stream: FFmpeg's 608 decoder takes them so.
#ifndef QUOBIX_CAPTIONS_CC_DATA_H
#define QUOBIX_CAPTIONS_CC_DATA_H

#include <cstddef>
#include <cstdint>

namespace captions {

constexpr size_t kTripletBytes = 3;
// A triplet's first byte: marker bits, cc_valid, and cc_type in the low two bits.
constexpr uint8_t kCcValid = 0x04;
constexpr uint8_t kCcTypeMask = 0x03;
// cc_count is 5 bits, so one cc_data holds at most 31 triplets; a picture (or a field pair in
// one packet, or a DVD GOP's user data) rarely carries more than two blocks of them.
constexpr size_t kMaxPictureTriplets = 64;

// The triplets of one picture, in stream order. Zero-filled is empty. Triplets beyond
// kMaxPictureTriplets are dropped (counted in dropped) so the work per picture stays bounded.
struct CcTriplets {
    uint8_t bytes[kMaxPictureTriplets * kTripletBytes];
    size_t count;
    size_t dropped;
};

inline void cc_triplets_clear(CcTriplets& t) { t.count = t.dropped = 0; }

// Appends one triplet (first byte, the two data bytes) to t, or counts it as dropped.
void cc_triplets_append(CcTriplets& t, uint8_t header, uint8_t byte1, uint8_t byte2);

// Reads one cc_data() as A/53 lays it out: a byte of flags (process_cc_data_flag 0x40,
// cc_count in the low 5 bits), em_data, cc_count triplets, then marker bits 0xFF. size runs to
// the end of the enclosing payload. The triplets are appended to out when the flag is set and
// all cc_count of them lie within size; the trailing marker byte is not required (encoders
// leave it out). Returns false for a block that is cut short (nothing is appended then); a
// block without the flag or with cc_count 0 is well-formed and appends nothing.
bool append_cc_data(const uint8_t* data, size_t size, CcTriplets& out);

// True when triplets holds a valid CEA-608 field-1 pair: cc_valid set, cc_type 0 and odd parity
// in both bytes. Padding (0x80 0x80) counts: an encoder that carries captions sends field-1
// pairs in nearly every picture, text or not, while invalid slots (cc_valid 0) and field 2 or
// 708 data say nothing about CC1.
bool has_field1_pairs(const uint8_t* triplets, size_t count);

// Odd parity of a 608 byte: its 8 bits hold an odd number of ones.
bool has_odd_parity(uint8_t byte);

}  // namespace captions

#endif
