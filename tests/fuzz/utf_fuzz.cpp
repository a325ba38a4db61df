// SPDX-License-Identifier: LGPL-2.1-or-later
// The UTF conversions over any bytes. The input is decoded as UTF-8 into an exactly sized
// target, and read as wide characters and encoded into exactly 2048 bytes; ASan sees a unit or
// byte written beyond either. Encoding then decoding valid code points gives back a prefix of
// the input, the whole of it when it fits the encoder's limit.
#include "Common/utf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kEncoded = kWideToUTF8MaxBytes + 1;

void decode_as_utf8(const uint8_t* data, size_t size) {
    if (size < 1) return;
    // First byte: how many units the target holds, so early target exhaustion is reached too.
    const size_t units = data[0] + 1u;
    const std::vector<unsigned char> src(data + 1, data + size);
    for (ConversionFlags flags : {strictConversion, lenientConversion}) {
        std::vector<unsigned int> target(units, 0);
        const unsigned char* begin = src.data();
        ConvertUTF8toUTF32(begin, begin + src.size(), target.data(), target.data() + units, flags);
    }
}

bool is_scalar(uint32_t c) { return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void encode_wide(const uint8_t* data, size_t size) {
    std::vector<wchar_t> wide(size / 4 + 1, 0);
    std::memcpy(wide.data(), data, (size / 4) * 4);
    std::vector<char> out(kEncoded, '\x7f');
    WideToUTF8(wide.data(), out.data());
    const size_t len = strnlen(out.data(), out.size());
    if (len > static_cast<size_t>(kWideToUTF8MaxBytes)) std::abort();

    size_t count = 0;
    while (wide[count] != 0 && is_scalar(static_cast<uint32_t>(wide[count]))) ++count;
    if (wide[count] != 0) return; // the round trip holds for scalar values only

    std::vector<unsigned int> back(count + 2, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    ConvertUTF8toUTF32(bytes, bytes + len + 1, back.data(), back.data() + back.size(), strictConversion);
    size_t got = 0;
    while (back[got] != 0) ++got;
    if (got > count) std::abort();
    for (size_t i = 0; i < got; ++i) {
        if (back[i] != static_cast<uint32_t>(wide[i])) std::abort();
    }
    if (WideFitsUTF8Limit(wide.data()) && got != count) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decode_as_utf8(data, size);
    encode_wide(data, size);
    return 0;
}
