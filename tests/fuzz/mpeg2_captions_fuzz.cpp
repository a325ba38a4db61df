// SPDX-License-Identifier: LGPL-2.1-or-later
// The MPEG-2 user data walker over any packet bytes, then the CC1 filter and the pts window over
// what it found: exactly sized input, and the bounds on triplets and window must hold.
#include "cc_filter.h"
#include "mpeg2_user_data.h"
#include "reorder_window.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> packet(data, data + size);
    auto picture = std::make_unique<captions::CaptionPicture>();
    const int blocks = captions::extract_mpeg2_captions(packet.data(), packet.size(), picture->triplets);
    if (blocks < 0 || picture->triplets.count > captions::kMaxPictureTriplets) std::abort();

    captions::Cc608Filter filter{};
    uint8_t kept[captions::kMaxPictureTriplets * captions::kTripletBytes];
    const size_t n = captions::cc608_filter_cc1(filter, picture->triplets.bytes, picture->triplets.count, kept);
    if (n > picture->triplets.count) std::abort();

    // The bytes again as the pts of pictures pushed through a window of depth data[0] % 20.
    auto window = std::make_unique<captions::ReorderWindow>();
    captions::reorder_window_init(*window, size ? data[0] % 20 : 0);
    for (size_t i = 1; i < size; ++i) {
        picture->pts = static_cast<int8_t>(data[i]);
        captions::reorder_window_push(*window, *picture);
        if (window->count > window->depth) std::abort();
    }
    bool first = true;
    int64_t last = 0;
    while (const captions::CaptionPicture* p = captions::reorder_window_drain(*window)) {
        if (!first && p->pts < last) std::abort();  // a drain always comes out sorted
        first = false;
        last = p->pts;
    }
    return 0;
}
