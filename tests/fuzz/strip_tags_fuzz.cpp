// SPDX-License-Identifier: LGPL-2.1-or-later
// StripTags and removeeffect over any text: the output fits strlen(src) + 1 bytes (the buffer
// is exactly that big, so ASan sees a byte written past it) and never grows.
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> src(data, data + size);
    src.push_back('\0');
    const size_t len = std::strlen(src.data());
    std::vector<char> dst(len + 1, '\x7f');

    StripTags(src.data(), dst.data(), static_cast<int>(dst.size()));
    if (std::strlen(dst.data()) > len) std::abort();

    std::vector<char> again(len + 1, '\x7f');
    removeeffect(src.data(), again.data(), static_cast<int>(again.size()));
    if (std::strcmp(dst.data(), again.data()) != 0) std::abort();
    return 0;
}
