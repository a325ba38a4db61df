// SPDX-License-Identifier: LGPL-2.1-or-later
// What sets one container format apart where the plug-in reads, seeks and times its packets.
// One row per format that needs anything but the defaults, resolved once when the source opens.
#ifndef QUOBIX_FORMAT_TRAITS_H
#define QUOBIX_FORMAT_TRAITS_H

#include <cstdint>

struct AVInputFormat;

struct FormatTraits {
    // The host's time axis starts at the source's start_time (MPEG-TS clocks start anywhere).
    bool axis_at_start_time;
    // Seeks land on the index entry before the target; the next detection reads on to the exact
    // target (Matroska: its Cues name clusters, not blocks).
    bool seek_target_pending;
    // A rewind also moves the I/O to the stream's first index entry. Moving a demuxer's I/O
    // underneath it must be safe for that format.
    bool rewind_moves_io;
    // The index entry of a time is the last of the packets that share it (.sup: the segments
    // of a display set), so a seek must go back to the first of them.
    bool index_names_last_segment;
    // A seek lands this much further back than its target, microseconds: the demuxer's backward
    // seek may land after the packet that shows at the target (MPEG-TS finds its place by the
    // clock of the stream's packets, not by where a subtitle began). Such a seek goes to no
    // pending target.
    int64_t seek_lookback_us;
    // A stream's duration is where its track ends on the stream's own time line, not a length
    // after its start_time (FFmpeg's mov demuxer: a fragmented track's end is its last trun's).
    bool duration_is_track_end;
    // The demuxer holds the whole file's packets (FFmpeg's subtitle-file queue): reading the
    // stream again from its start costs no I/O.
    bool packets_held_whole;
};

// The row of fmt (FFmpeg's demuxer), or the defaults for a format without one. Lives forever.
const FormatTraits* format_traits_of(const AVInputFormat* fmt);

#endif
