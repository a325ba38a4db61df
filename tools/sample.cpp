// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sample.h"

#include <cinttypes>
#include <cstdio>

namespace dump {

// Copies a plug-in frame into a Sample, and provides the text splitting and time formatting that
// output code uses. Times stay in 100-ns ticks until they are printed, where 10000 ticks make one
// millisecond.
Sample sample_from_frame(const MEDIA_FRAME& frame, int number) {
    Sample s;
    s.number = number;
    s.picture = frame.kind == kSampleKindPicture;
    s.start_ticks = frame.timestamp;
    s.duration_ticks = frame.duration;
    if (s.picture) {
        s.width = frame.width;
        s.height = frame.height;
        const int64_t w = frame.width, h = frame.height;
        // Y and alpha take w * h bytes each, and the two chroma planes half of each dimension,
        // rounded up: 40x20 gives 1600 + 2 * 20 * 10 = 2000. Line padding is not counted.
        s.size = w * h * 2 + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    } else if (frame.text && frame.text_size > 0) {
        s.text.assign(reinterpret_cast<const char*>(frame.text), static_cast<size_t>(frame.text_size));
        s.size = frame.text_size;
    }
    return s;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find("\\n", from);
        if (at == std::string::npos) {
            // A last line without a closing pair is still kept. Empty lines between two pairs are
            // kept as well.
            if (from < text.size()) lines.push_back(text.substr(from));
            return lines;
        }
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
}

std::string format_clock(int64_t ticks, char sep) {
    const bool negative = ticks < 0;
    // Floor division, so that a negative time reads as the earlier millisecond.
    int64_t ms = ticks / 10000;
    // Integer division cuts toward zero: -15000 ticks gives -1, and the remainder takes it to -2,
    // printed as -00:00:00.002.
    if (ticks % 10000 != 0 && negative) --ms;
    const uint64_t a = negative ? static_cast<uint64_t>(-ms) : static_cast<uint64_t>(ms);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 "%c%03" PRIu64,
                  negative ? "-" : "", a / 3600000, a / 60000 % 60, a / 1000 % 60, sep, a % 1000);
    return buf;
}

std::string format_seconds(int64_t ticks) {
    const bool negative = ticks < 0;
    // Unlike format_clock, this cuts toward zero: -15000 ticks prints as -0.001.
    const uint64_t a = negative ? static_cast<uint64_t>(-(ticks / 10000)) : static_cast<uint64_t>(ticks / 10000);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%03" PRIu64, negative ? "-" : "", a / 1000, a % 1000);
    return buf;
}

}  // namespace dump
