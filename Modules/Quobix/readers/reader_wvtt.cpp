// SPDX-License-Identifier: LGPL-2.1-or-later
// WebVTT tracks in MP4 ('wvtt', ISO/IEC 14496-30): each sample is a sequence of cue boxes; and
// Matroska's WebVTT tracks (S_TEXT/WEBVTT, as mkvmerge writes them): each block is one cue's
// text. The cue text goes through FFmpeg's WebVTT decoder, which strips and breaks it as it does
// the cues of a .vtt file.
#include "reader_timed.h"
#include "timedtext.h"

#include <cstring>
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

// A Matroska block is the cue's payload as it stands in a .vtt file, for the block's time; its
// settings, identifier and the comments before it ride in the block's additions, which FFmpeg
// hands on as side data and the decoder has no use for.
class BlockCues : public SampleCues {
public:
    bool cues_of(const TrackSample& sample, std::vector<TrackCue>* cues, std::string*) override {
        const char* chars = reinterpret_cast<const char*>(sample.data);
        const size_t n = chars ? strnlen(chars, sample.size) : 0;
        if (n > 0) cues->push_back({sample.begin, sample.end, std::string(chars, n)});
        return true;
    }
};

// FFmpeg 5.1's Matroska demuxer knows S_TEXT/WEBVTT by no codec: a subtitle stream of codec
// none whose codec private data, the file's header, says what it is.
ReaderOpen mkv_webvtt_open(demux_plugin_s* inst, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    static const char kHeader[] = "WEBVTT";
    const size_t header = sizeof kHeader - 1;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE || par->codec_id != AV_CODEC_ID_NONE || !par->extradata ||
        par->extradata_size < static_cast<int>(header) || std::memcmp(par->extradata, kHeader, header) != 0) {
        return ReaderOpen::Refused;
    }
    return timed_track_open(inst, st, AV_CODEC_ID_WEBVTT, std::unique_ptr<SampleCues>(new (std::nothrow) BlockCues));
}

} // namespace

const Reader kMatroskaWebVttReader = {
    "mkv-webvtt",
    mkv_webvtt_open,
    timed_track_decode,
    wvtt_announce,
    timed_track_flush,
    timed_track_close,
};

const Reader kWvttReader = {
    "wvtt",
    wvtt_open,
    timed_track_decode,
    wvtt_announce,
    timed_track_flush,
    timed_track_close,
};
