// SPDX-License-Identifier: LGPL-2.1-or-later
// Per-format quirks: one row each, looked up by the demuxer's name.
#include "format_traits.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct FormatRow {
    const char* demuxer; // FFmpeg's name, exactly (5.1 names Matroska "matroska,webm")
    FormatTraits traits;
};

constexpr int64_t kTransportLookbackUs = 10 * 1000000;

// axis_at_start_time, seek_target_pending, rewind_moves_io, index_names_last_segment,
// seek_lookback_us, duration_is_track_end, packets_held_whole
constexpr FormatTraits kDefaults = {false, false, true, false, 0, false, false};

constexpr FormatRow kFormatRows[] = {
    {"mpegts", {true, false, true, false, kTransportLookbackUs, false, false}},
    // Moving its I/O underneath the Matroska demuxer would desynchronise it.
    {"matroska,webm", {false, true, false, false, 0, false, false}},
    {"sup", {false, false, true, true, 0, false, false}},
    // Its own last sample ends at st->duration as a time: next_dts in mov_read_packet.
    {"mov,mp4,m4a,3gp,3g2,mj2", {false, false, true, false, 0, true, false}},
    {"scc", {false, false, true, false, 0, false, true}},
};

} // namespace

const FormatTraits* format_traits_of(const AVInputFormat* fmt) {
    if (fmt && fmt->name) {
        for (const FormatRow& row : kFormatRows) {
            if (std::strcmp(row.demuxer, fmt->name) == 0) return &row.traits;
        }
    }
    return &kDefaults;
}
