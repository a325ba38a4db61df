// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading the bits of an RBSP (emulation-prevention bytes already removed), for parameter sets.
// Reads past the end give zeros and set `overrun`, so a parser runs straight through and tests
// the flag once at the end instead of after every field.
#ifndef QUOBIX_CAPTIONS_BIT_READER_H
#define QUOBIX_CAPTIONS_BIT_READER_H

#include <cstddef>
#include <cstdint>

namespace captions {

struct BitReader {
    const uint8_t* data;
    size_t size_bits;
    size_t pos_bits;
    bool overrun;
};

inline BitReader bit_reader(const uint8_t* data, size_t size) { return BitReader{data, size * 8, 0, false}; }

inline uint32_t read_bits(BitReader& r, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t bit = 0;
        if (r.pos_bits < r.size_bits)
            bit = (r.data[r.pos_bits >> 3] >> (7 - (r.pos_bits & 7))) & 1;
        else
            r.overrun = true;
        ++r.pos_bits;
        v = (v << 1) | bit;
    }
    return v;
}

inline void skip_bits(BitReader& r, size_t n) {
    r.pos_bits += n;
    if (r.pos_bits > r.size_bits) r.overrun = true;
}

// Exp-Golomb ue(v). More than 31 leading zeros is no valid code: it sets overrun and gives 0.
inline uint32_t read_ue(BitReader& r) {
    int zeros = 0;
    while (read_bits(r, 1) == 0) {
        if (r.overrun || ++zeros > 31) {
            r.overrun = true;
            return 0;
        }
    }
    return zeros == 0 ? 0 : ((1u << zeros) - 1 + read_bits(r, zeros));
}

inline int32_t read_se(BitReader& r) {
    const uint32_t k = read_ue(r);
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}

}  // namespace captions

#endif
