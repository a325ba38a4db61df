// SPDX-License-Identifier: LGPL-2.1-or-later
// WebVTT tracks in MP4 ('wvtt', ISO/IEC 14496-30): each sample is a sequence of cue boxes. The
// cue text goes through FFmpeg's WebVTT decoder, which strips and breaks it as it does the cues
// of a .vtt file.
#include "reader_timed.h"
#include "timedtext.h"

#include <new>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// A sample's cues all show for the whole sample, together; a sample of no cue is a gap.
class WvttCues : public SampleCues {
public:
    bool cues_of(const TrackSample& sample, std::vector<TrackCue>* cues, std::string* reason) override {
        std::string text;
        if (!wvtt_sample_text(sample.data, sample.size, &text, reason)) return false;
        if (!text.empty()) cues->push_back({sample.begin, sample.end, std::move(text)});
        return true;
    }
};

ReaderOpen wvtt_open(demux_plugin_s* inst, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_DATA || par->codec_id != AV_CODEC_ID_NONE ||
        par->codec_tag != MKTAG('w', 'v', 't', 't')) {
        return ReaderOpen::Refused;
    }
    return timed_track_open(inst, st, AV_CODEC_ID_WEBVTT, std::unique_ptr<SampleCues>(new (std::nothrow) WvttCues));
}

void wvtt_announce(demux_plugin_s* inst, const AVStream*) { timed_track_announce(inst, "wvtt"); }

} // namespace

const Reader kWvttReader = {
    "wvtt",
    wvtt_open,
    timed_track_decode,
    wvtt_announce,
    timed_track_flush,
    timed_track_close,
    nullptr,
};
