// SPDX-License-Identifier: LGPL-2.1-or-later
// funparseassExtradata over any codec header: 9 when the header names no Format line, else at
// most the number of commas in it.
#include "text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> header(data, data + size);
    header.push_back('\0');
    const auto end = std::find(header.begin(), header.end(), '\0');
    const auto commas = static_cast<unsigned>(std::count(header.begin(), end, ','));
    const unsigned fields = funparseassExtradata(header.data());
    if (fields != 9 && fields > commas) std::abort();
    return 0;
}
