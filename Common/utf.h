// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversions between wide strings (NUL-terminated 32-bit wchar_t, UTF-32) and UTF-8.
// No state, no allocation; every function is reentrant.
#ifndef QUOBIX_COMMON_UTF_H
#define QUOBIX_COMMON_UTF_H

#include <cstdint>

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

enum ConversionResult {
    conversionOK = 0,     // the whole source was converted
    sourceExhausted = 1,  // the last sequence runs past the end of the source
    targetExhausted = 2,  // no room left in the target
    sourceIllegal = 3     // an illegal sequence, or a surrogate under strictConversion
};

// Longest UTF-8 output of WideToUTF8, terminator excluded.
constexpr int kWideToUTF8MaxBytes = 2047;

// Encodes src (with its terminator) as UTF-8 into dst, which must hold 2048 bytes. The output is
// the longest prefix of whole characters that fits 2047 bytes, always followed by a zero byte
// when cut. Values above U+10FFFF become U+FFFD; surrogates are encoded as they are.
void WideToUTF8(const wchar_t* src, char* dst);

// True when src's UTF-8 form (without terminator) fits the 2047-byte limit of WideToUTF8.
bool WideFitsUTF8Limit(const wchar_t* src);

// Decodes [source, sourceEnd) into the 32-bit units [target, targetEnd). Units written before an
// early return stay; nothing marks their end, so callers zero-fill the target and include the
// source's terminator in the range.
ConversionResult ConvertUTF8toUTF32(const unsigned char* source, const unsigned char* sourceEnd,
                                    unsigned int* target, unsigned int* targetEnd,
                                    ConversionFlags flags);

extern const signed char trailingBytesForUTF8[256];
extern const uint32_t offsetsFromUTF8[6];
extern const unsigned char firstByteMark[7];

#endif
