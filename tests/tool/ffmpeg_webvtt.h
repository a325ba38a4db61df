// SPDX-License-Identifier: LGPL-2.1-or-later
// The reference for --format vtt: what `ffmpeg -i F -map 0:N -f webvtt -` writes, done with the
// libraries the command line uses (the stream's decoder, libavcodec's webvtt encoder with the
// decoder's ASS header, libavformat's webvtt muxer), so no ffmpeg program is needed.
#ifndef QUOBIX_TESTS_TOOL_FFMPEG_WEBVTT_H
#define QUOBIX_TESTS_TOOL_FFMPEG_WEBVTT_H

#include <string>
#include <vector>

namespace tooltest {

struct WebVttReference {
    std::string file;                   // the muxer's whole output
    std::vector<std::string> cue_texts;  // each event as the encoder wrote it
};

// Text stream `stream` of path; fails the running test where FFmpeg refuses a step.
WebVttReference FFmpegWebVtt(const std::string& path, int stream);

}  // namespace tooltest

#endif
