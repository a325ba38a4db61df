// SPDX-License-Identifier: LGPL-2.1-or-later
// What sets one container format apart where the plug-in reads, seeks and times its packets.
// One row per format that needs anything but the defaults, resolved once when the source opens.
#ifndef QUOBIX_FORMAT_TRAITS_H
#define QUOBIX_FORMAT_TRAITS_H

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
    // A stream change re-reads the new stream from the current sample's time: the demuxer
    // assembles no packet of a stream it discards, so one of the new stream that began before
    // the change would arrive cut short (MPEG-TS).
    bool stream_change_rereads;
    // The index entry of a time is the last of the packets that share it (.sup: the segments
    // of a display set), so a seek must go back to the first of them.
    bool index_names_last_segment;
};

// The row of fmt (FFmpeg's demuxer), or the defaults for a format without one. Lives forever.
const FormatTraits* format_traits_of(const AVInputFormat* fmt);

#endif
