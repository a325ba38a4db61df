// SPDX-License-Identifier: LGPL-2.1-or-later
#include "utf.h"

#include <cwchar>

// Converts both ways between 32-bit code points and UTF-8. Encoding and measuring share
// encoded_length, so WideFitsUTF8Limit counts the same bytes that WideToUTF8 writes. Decoding
// takes one sequence at a time: this table, indexed by the lead byte, tells how many bytes follow,
// then the sequence is checked, summed and corrected by an offset. Surrogates are encoded as they
// stand but decoded to U+FFFD or refused, so they do not survive a round trip.
const signed char trailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Indexed by the count of trailing bytes; takes out the marker bits that the decoder sums along
// with the data. For two bytes these are (0xC0 << 6) + 0x80 = 0x3080.
const uint32_t offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                     0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Indexed by the sequence length; entry 1 is zero, so ASCII passes unchanged.
const unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

namespace {

constexpr uint32_t kReplacementChar = 0xFFFD;

// Takes c by reference because a value above U+10FFFF, which includes a negative wchar_t, is
// replaced for the caller too.
int encoded_length(uint32_t& c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c < 0x110000) return 4;
    c = kReplacementChar;
    return 3;
}

// The ConvertUTF legality test of one sequence of `length` bytes.
bool is_legal_utf8(const unsigned char* source, int length) {
    unsigned char a;
    const unsigned char* srcptr = source + length;
    switch (length) {
    default:
        return false;
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 2:
        if ((a = (*--srcptr)) > 0xBF) return false;
        // The lead byte narrows the second: below 0xA0 after 0xE0, or below 0x90 after 0xF0, the
        // form would be overlong; above 0x8F after 0xF4 it would pass U+10FFFF.
        switch (*source) {
        case 0xE0:
            if (a < 0xA0) return false;
            break;
        case 0xF0:
            if (a < 0x90) return false;
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F) return false;
            break;
        default:
            if (a < 0x80) return false;
        }
        [[fallthrough]];
    case 1:
        // 0x80 to 0xBF are continuation bytes; 0xC0 and 0xC1 could only start overlong forms.
        if (*source >= 0x80 && *source < 0xC2) return false;
    }
    return *source <= 0xF4;
}

} // namespace

void WideToUTF8(const wchar_t* src, char* dst) {
    int written = 0;
    const size_t count = std::wcslen(src) + 1;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint32_t>(src[i]);
        const int n = encoded_length(c);
        // Tested before any byte of the character is written, so none is split. A text of exactly
        // 2047 bytes also comes here, at its terminator, and the zero goes to dst[2047].
        if (written + n > kWideToUTF8MaxBytes) {
            dst[written] = '\0';
            return;
        }
        // Starts past the last byte and fills backwards, six bits at a time: 0xE9 gives 0xA9, then
        // 3 | 0xC0 = 0xC3.
        unsigned char* out = reinterpret_cast<unsigned char*>(dst) + written + n;
        switch (n) {
        case 4:
            *--out = static_cast<unsigned char>((c & 0x3F) | 0x80);
            c >>= 6;
            [[fallthrough]];
        case 3:
            *--out = static_cast<unsigned char>((c & 0x3F) | 0x80);
            c >>= 6;
            [[fallthrough]];
        case 2:
            *--out = static_cast<unsigned char>((c & 0x3F) | 0x80);
            c >>= 6;
            [[fallthrough]];
        case 1:
            *--out = static_cast<unsigned char>(c | firstByteMark[n]);
        }
        written += n;
    }
}

bool WideFitsUTF8Limit(const wchar_t* src) {
    int total = 0;
    for (const wchar_t* p = src; *p; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        total += encoded_length(c);
        if (total > kWideToUTF8MaxBytes) return false;
    }
    // The terminator needs a byte inside the limit only when the text itself fills it.
    return total <= kWideToUTF8MaxBytes;
}

ConversionResult ConvertUTF8toUTF32(const unsigned char* source, const unsigned char* sourceEnd,
                                    unsigned int* target, unsigned int* targetEnd,
                                    ConversionFlags flags) {
    while (source < sourceEnd) {
        const int extra = trailingBytesForUTF8[*source];
        // Must precede the legality test, which reads the trailing bytes.
        if (extra >= sourceEnd - source) return sourceExhausted;
        if (extra > 3) return sourceIllegal;
        if (!is_legal_utf8(source, extra + 1)) return sourceIllegal;
        uint32_t ch = 0;
        for (int i = 0; i <= extra; ++i) {
            ch = (ch << 6) + *source++;
        }
        // 0xC3 0xA9 sums to 0x3169; less 0x3080 that is 0xE9.
        ch -= offsetsFromUTF8[extra];
        if (target >= targetEnd) return targetExhausted;
        if ((ch & 0xFFFFF800u) == 0xD800u) {
            if (flags == strictConversion) return sourceIllegal;
            *target++ = kReplacementChar;
        } else {
            *target++ = ch;
        }
    }
    return conversionOK;
}
