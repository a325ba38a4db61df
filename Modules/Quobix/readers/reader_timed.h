// SPDX-License-Identifier: LGPL-2.1-or-later
// What the readers of MP4 timed-text tracks ('stpp' TTML, 'wvtt' WebVTT) share. FFmpeg 5.1
// hands such a track over as a data stream whose packets are the samples' bytes, and decodes
// none of them. Each reader turns one sample into cue texts; this machinery does the rest:
//
//  - a sample's interval: its packet's duration when it has one, else up to the next packet's
//    time (fragmented MP4 gives none), the last sample's up to the stream's end;
//  - one cue held back, so that a cue repeated in consecutive samples (ISO/IEC 14496-30 splits a
//    long cue so) comes out once, for its whole time;
//  - each cue's text through FFmpeg's own decoder (inst->codec_ctx), so that the events carry
//    the same markup as those of a subtitle file.
#ifndef QUOBIX_READER_TIMED_H
#define QUOBIX_READER_TIMED_H

#include "reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

// One cue of a sample, in the stream's time base: shows from begin up to end (kTrackCueNoEnd: to
// the end of the source). text is what the decoder takes: never empty.
constexpr int64_t kTrackCueNoEnd = INT64_MAX;
struct TrackCue {
    int64_t begin;
    int64_t end;
    std::string text;
};

// The sample's interval, in the stream's time base (end may be kTrackCueNoEnd).
struct TrackSample {
    const uint8_t* data;
    size_t size;
    int64_t begin;
    int64_t end;
    AVRational time_base;
};

// What a reader makes of its track's samples, one after the other; it lives as long as the
// reader does, so it may keep what one sample leaves for the next.
class SampleCues {
public:
    virtual ~SampleCues() = default;
    // Appends the cues of one sample (none: a gap), in time order, none before begin or past
    // end. False with reason (for the log line) for a sample that is refused.
    virtual bool cues_of(const TrackSample& sample, std::vector<TrackCue>* cues, std::string* reason) = 0;
    // The picture events the last sample made instead of cues (none for a text track), moved to
    // out in time order. False when memory ran out.
    virtual bool take_pictures(EventQueue* out) {
        (void)out;
        return true;
    }
    virtual bool has_pictures() const { return false; }
};

// Sets up the reader state (which takes cues) and opens the decoder for the cue texts into
// inst->codec_ctx. Opened, or Failed with a log line.
ReaderOpen timed_track_open(demux_plugin_s* inst, const AVStream* st, AVCodecID cue_decoder,
                            std::unique_ptr<SampleCues> cues);
// The Reader slots of such a track.
bool timed_track_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out);
void timed_track_flush(demux_plugin_s* inst);
void timed_track_close(demux_plugin_s* inst);
// A text stream with the four-character code fourcc ("stpp"), whose events' lines carry the
// decoders' eight fields before the text.
void timed_track_announce(demux_plugin_s* inst, const char* fourcc);

#endif
