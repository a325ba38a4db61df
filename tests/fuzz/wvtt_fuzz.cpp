// SPDX-License-Identifier: LGPL-2.1-or-later
// The wvtt box reader over any bytes: it reads only inside the sample (ASan sees the rest), and
// the text it gives holds no more than the sample's payload bytes and their separators.
#include "timedtext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so a read past the sample's end is a heap overflow.
    std::vector<uint8_t> sample(data, data + size);
    std::string text, reason;
    bool ok = wvtt_sample_text(sample.data(), sample.size(), &text, &reason);
    if (ok ? text.size() > size : (reason.empty() || !text.empty())) std::abort();
    return 0;
}
