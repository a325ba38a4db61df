// SPDX-License-Identifier: LGPL-2.1-or-later
// The CC1 filter in front of FFmpeg's 608 decoder: the channel filter, for the first channel of
// field 1 (whose pairs it passes unchanged).
#include "cc_filter.h"

#include "cc_channel_filter.h"

namespace captions {

size_t cc608_filter_cc1(Cc608Filter& f, const uint8_t* in, size_t count, uint8_t* out) {
    return cc608_filter_channel(f, CcChannel::Cc1, in, count, out);
}

}  // namespace captions
