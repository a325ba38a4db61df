// SPDX-License-Identifier: LGPL-2.1-or-later
// The two sides of every workload. Each function opens the source itself, runs the workload and
// returns what the measured part cost and produced; the digests of the two sides agree when
// they hand out the same samples (times, durations, text; picture planes when deep is set).
//
// plugin::   the built plug-in, loaded with dlopen and driven through its table as a host does.
// baseline:: the least a host could do with FFmpeg directly for the same result.
#ifndef QUOBIX_BENCH_SIDES_H
#define QUOBIX_BENCH_SIDES_H

#include "common.h"

#include <string>
#include <vector>

struct AVSubtitle;

namespace bench {

namespace plugin {
// Loads the plug-in ($QUOBIX_PLUGIN, else the one of this build tree) once, with the log
// silenced (VelkLogSetQuiet), as a host that reads no log line runs it.
void load();
// Start (untimed, with its primed first sample), then measured: detection and pointer fetch of
// every further sample until the end of the stream.
Outcome text_samples(const std::string& path, int sub_index);
Outcome picture_samples(const std::string& path, int sub_index, bool deep);
// Start (untimed), then measured: one seek and one pointer fetch per target (100-ns ticks).
Outcome seeks(const std::string& path, int sub_index, const std::vector<int64_t>& targets);
// Measured: create, select, start, fetch of the first sample, destroy; repeats times.
Outcome starts(const std::string& path, int sub_index, int repeats);
} // namespace plugin

namespace baseline {
Outcome text_samples(const std::string& path, int sub_index);
Outcome picture_samples(const std::string& path, int sub_index, bool deep);
// av_seek_frame backward, then read forward to the first packet of the stream at or after the
// target and decode it.
Outcome seeks(const std::string& path, int sub_index, const std::vector<int64_t>& targets);
// Open, probe, open the decoder, decode the first event, close; repeats times. detect_charset:
// the file is first read whole and given to uchardet, whose answer the decoder converts from.
Outcome starts(const std::string& path, int sub_index, int repeats, bool detect_charset);
// Open, then measured: read every packet of the stream and nothing more (a data stream FFmpeg
// does not decode); items are the packets.
Outcome packets(const std::string& path, int stream_index);
// The first subtitle stream of a file, or -1.
int first_subtitle_stream(const std::string& path);
// A decoded text event as a host shows it: each line's text, stripped of its markup and ended
// by a backslash and an 'n' ("..." for none), in out.
void event_text(const AVSubtitle& sub, std::string& out);

// MP4 text tracks (timed_text_side.cpp), measured from the open source on: every packet of the
// track read and each sample's cue text decoded by FFmpeg's own decoder, as a host that reads
// such a track would: 'wvtt' boxes walked to their payloads for the WebVTT decoder; 'stpp'
// documents parsed by libxml2 (SAX, with the plug-in's entry points and options) into SubRip
// text for the SubRip decoder. A sample ends at the next one's time, consecutive samples of the
// same text make one cue, and cues of a second or less show for two, never into the next.
Outcome wvtt_decoded(const std::string& path, int stream_index);
Outcome stpp_decoded(const std::string& path, int stream_index);

// Captions inside video (captions_side.cpp), measured from the open source on: the video decoded
// and its A53 side data fed to FFmpeg's 608 decoder (items: the captions it gives). Reading the
// video stream's packets alone is packets().
Outcome video_decoded_captions(const std::string& path, int video_index);
// The first video stream of a file, or -1.
int first_video_stream(const std::string& path);
} // namespace baseline

} // namespace bench

#endif
