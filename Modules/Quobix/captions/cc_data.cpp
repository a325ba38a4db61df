// SPDX-License-Identifier: LGPL-2.1-or-later
// A/53 cc_data blocks into triplets, and the probe for CC1 data.
#include "cc_data.h"

#include <cstring>

namespace captions {

namespace {

constexpr uint8_t kProcessCcData = 0x40;
constexpr uint8_t kCcCountMask = 0x1F;
constexpr size_t kCcDataHeaderBytes = 2;  // flags and em_data

}  // namespace

bool has_odd_parity(uint8_t byte) {
    // Each fold XORs the upper half of the remaining bits onto the lower, so bit 0 ends as the XOR
    // of all eight: 0x80 becomes 0x88, 0xAA, then 0xFF, which is odd.
    byte ^= byte >> 4;
    byte ^= byte >> 2;
    byte ^= byte >> 1;
    return (byte & 1) != 0;
}

void cc_triplets_append(CcTriplets& t, uint8_t header, uint8_t byte1, uint8_t byte2) {
    if (t.count >= kMaxPictureTriplets) {
        ++t.dropped;
        return;
    }
    // count is at most 63 here, so the last slot starts at byte 189 and ends with the array.
    uint8_t* at = t.bytes + t.count * kTripletBytes;
    at[0] = header;
    at[1] = byte1;
    at[2] = byte2;
    ++t.count;
}

bool append_cc_data(const uint8_t* data, size_t size, CcTriplets& out) {
    if (size < kCcDataHeaderBytes) return false;
    const size_t cc_count = data[0] & kCcCountMask;
    // The check above keeps this subtraction from wrapping. A cc_count of 2 needs 8 bytes in all;
    // a shorter block fails even with its flag clear.
    if (size - kCcDataHeaderBytes < cc_count * kTripletBytes) return false;
    if (!(data[0] & kProcessCcData)) return true;
    const uint8_t* triplet = data + kCcDataHeaderBytes;
    for (size_t i = 0; i < cc_count; ++i, triplet += kTripletBytes)
        cc_triplets_append(out, triplet[0], triplet[1], triplet[2]);
    return true;
}

bool has_field1_pairs(const uint8_t* triplets, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = triplets + i * kTripletBytes;
        // A first byte of 0xFC passes both header tests; 0xFD is field 2.
        if ((t[0] & kCcValid) && (t[0] & kCcTypeMask) == 0 && has_odd_parity(t[1]) && has_odd_parity(t[2]))
            return true;
    }
    return false;
}

}  // namespace captions
