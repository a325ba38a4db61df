// SPDX-License-Identifier: LGPL-2.1-or-later
// MPEG-2 video user data: A/53 and DVD caption blocks.
#include "mpeg2_user_data.h"

#include <cstring>

namespace captions {

namespace {

constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr uint8_t kCcDataType = 3;
constexpr uint8_t kDvdFieldOne = 0xFC;
constexpr uint8_t kDvdFieldTwo = 0xFD;
constexpr size_t kDvdHeaderBytes = 5;  // "CC", 01, F8, the flags byte
constexpr size_t kDvdWordBytes = 3;

// The byte after the next start code prefix 00 00 01 at or after from, or end.
const uint8_t* after_start_code(const uint8_t* from, const uint8_t* end) {
    const uint8_t* p = from + 2;
    while (p < end) {
        p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
        if (!p) return end;
        if (p[-1] == 0 && p[-2] == 0) return p + 1;
        p += 3;
    }
    return end;
}

bool read_dvd_captions(const uint8_t* p, size_t size, CcTriplets& out) {
    const uint8_t flags = p[4];
    const bool odd_field_first = (flags & 0x80) != 0;
    const size_t words = ((flags >> 1) & 0x1F) * 2 + (flags & 1);
    if (size - kDvdHeaderBytes < words * kDvdWordBytes) return false;
    const uint8_t* word = p + kDvdHeaderBytes;
    for (size_t i = 0; i < words; ++i, word += kDvdWordBytes) {
        // Some DVDs mark both fields odd: the position in the pair says which field it is.
        const bool field_one = (i % 2 == 0) == odd_field_first;
        cc_triplets_append(out, field_one ? kDvdFieldOne : kDvdFieldTwo, word[1], word[2]);
    }
    return true;
}

// One user data payload (after its start code, up to the next one).
bool read_user_data(const uint8_t* p, size_t size, CcTriplets& out) {
    if (size >= 5 && std::memcmp(p, "GA94", 4) == 0 && p[4] == kCcDataType)
        return append_cc_data(p + 5, size - 5, out);
    if (size >= kDvdHeaderBytes && p[0] == 'C' && p[1] == 'C' && p[2] == 0x01 && p[3] == 0xF8)
        return read_dvd_captions(p, size, out);
    return false;
}

}  // namespace

int extract_mpeg2_captions(const uint8_t* packet, size_t size, CcTriplets& out) {
    if (!packet || size == 0) return 0;
    const uint8_t* end = packet + size;
    int blocks = 0;
    const uint8_t* code = after_start_code(packet, end);
    while (code < end) {
        const uint8_t* next = after_start_code(code + 1, end);
        if (*code == kUserDataStartCode) {
            const uint8_t* payload = code + 1;
            // The payload ends where the next start code prefix begins.
            const uint8_t* payload_end = next < end ? next - 3 : end;
            if (payload_end > payload && read_user_data(payload, static_cast<size_t>(payload_end - payload), out))
                ++blocks;
        }
        code = next;
    }
    return blocks;
}

}  // namespace captions
