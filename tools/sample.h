// SPDX-License-Identifier: LGPL-2.1-or-later
// One sample as the tool hands it to the output formats, and the small formatting helpers
// they share.
#ifndef QUOBIX_TOOLS_SAMPLE_H
#define QUOBIX_TOOLS_SAMPLE_H

#include "HostApi/DemuxerApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dump {

struct Sample {
    int number = 0;              // 1 for the first sample of the stream shown
    bool picture = false;        // kSampleKindPicture; otherwise text
    int64_t start_ticks = 0;
    int64_t duration_ticks = 0;
    int64_t size = 0;            // bytes: text_size, or the four planes of a picture
    std::string text;            // text: as delivered, every line followed by '\\' 'n'
    int width = 0, height = 0;   // picture
    std::string png_path;        // picture: where it was written, or empty
    int64_t end_ticks() const { return start_ticks + duration_ticks; }
};

// Reads the plug-in's current sample (text bytes are copied; plane pointers are not kept).
Sample sample_from_frame(const MEDIA_FRAME& frame, int number);

// The lines of a delivered text: split at every "\n" pair, the empty tail after the last one
// dropped. Other markup is left in place.
std::vector<std::string> text_lines(const std::string& text);

// ticks as [-]HH:MM:SS<sep>mmm, milliseconds rounded down (toward the earlier time).
std::string format_clock(int64_t ticks, char sep);
// ticks as seconds with three decimals ("2.000").
std::string format_seconds(int64_t ticks);

}  // namespace dump

#endif
