// SPDX-License-Identifier: LGPL-2.1-or-later
#include "strconv.h"

#include "utf.h"

#include <cstring>

// Carries strings between wide and UTF-8 form through the converters in utf.h, zero-filling the
// destination before each conversion.
void WideToNarrowPath(const wchar_t* src, char* dst) {
    std::memset(dst, 0, kNarrowScratchBytes);
    WideToUTF8(src, dst);
}

void NarrowToWide(const char* src, wchar_t* dst, size_t dst_chars) {
    if (dst_chars == 0) return;
    std::memset(dst, 0, dst_chars * sizeof(wchar_t));
    const auto* begin = reinterpret_cast<const unsigned char*>(src);
    const size_t len = std::strlen(src) + 1;
    auto* target = reinterpret_cast<unsigned int*>(dst);
    // The end passed is one short, so the last zero from the fill survives.
    ConvertUTF8toUTF32(begin, begin + len, target, target + (dst_chars - 1), lenientConversion);
}
