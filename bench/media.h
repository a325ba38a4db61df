// SPDX-License-Identifier: LGPL-2.1-or-later
// The benchmark's media, made by the fixture generator and kept between runs in one directory.
// A file is made again when it is missing or older than the generator library that makes it.
#ifndef QUOBIX_BENCH_MEDIA_H
#define QUOBIX_BENCH_MEDIA_H

#include <cstdint>
#include <string>

namespace bench {

struct Media {
    std::string path;
    int sub_index = -1;  // the subtitle stream's index in the file
    int64_t bytes = 0;
};

class MediaStore {
public:
    // For get(): the stream to read is looked up in the written file.
    static constexpr int kFirstSubtitleStream = -1;
    static constexpr int kFirstVideoStream = -2;

    // regenerate: make every file again even when a kept one looks current.
    MediaStore(std::string dir, bool regenerate);

    // Matroska: tiny video and `count` SubRip cues, one a second, each shown 800 ms.
    Media text_cues(int count);
    // Matroska: `count` PGS events of two rectangles each on a 1920x1080 canvas.
    Media pictures(int count);
    // Matroska: `count` SubRip cues as text_cues, beside tiny video and low-rate audio.
    Media text_cues_beside_av(int count);
    // Matroska: an hour of tiny video with a SubRip cue every 3 s.
    Media hour_long();
    // The same hour without Cues, as a recording written to a pipe.
    Media hour_long_no_cues();
    // A GBK SubRip file of at least `bytes` bytes.
    Media gbk_srt(int64_t bytes);
    // A WINDOWS-1251 MicroDVD file of at least `bytes` bytes, its first cues plain ASCII.
    Media cp1251_microdvd(int64_t bytes);
    // `minutes` of tiny H.264 at 25 fps with B-frames, a pop-on caption every 3 s in its SEI, in
    // MPEG-TS (mp4 false) or MP4. sub_index is the video stream's.
    Media captioned_video(int minutes, bool mp4);
    // The same video in MPEG-TS with its captions as CEA-708 service 1 instead: a pop-on window
    // every 3 s, a DTVCC packet per command. sub_index is the video stream's (0); the service's
    // own index is 1 + 3 (after the file's one stream, beside CC2-CC4).
    Media captioned_708_video(int minutes);
    // `count` cues "Cue N", one a second, each shown 800 ms: a TTML document, and the same
    // cues as a SubRip file.
    Media ttml_cues(int count);
    Media srt_cues(int count);
    // `count` EBU-STL subtitles (fixtures::StlCues: two rows, one every 3 s, each shown 2 s), and
    // the same cues as a SubRip file.
    Media ebu_stl_cues(int count);
    Media ebu_stl_srt_cues(int count);
    // The same cues as fragmented MP4 text tracks, as DASH packagers write them: a sample per
    // cue and one per gap between cues; stpp holds each cue's own document.
    Media stpp_track(int count);
    Media wvtt_track(int count);

private:
    // known_index: the subtitle stream's index, for sources FFmpeg does not show as subtitles.
    template <class Make>
    // known_index: the stream to read, or kFirstSubtitleStream / kFirstVideoStream to look it up.
    Media get(const std::string& name, Make make, int known_index = kFirstSubtitleStream);

    std::string dir_;
    bool regenerate_;
};

} // namespace bench

#endif
