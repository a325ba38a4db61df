// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML tracks in MP4 ('stpp', and ISMV's 'dfxp'): each sample is one TTML document. Its cues
// are made SubRip text and go through FFmpeg's SubRip decoder, so that their italics and bold
// reach the host as a SubRip file's do.
#include "charset.h"
#include "reader_timed.h"
#include "ticks.h"
#include "ttml_pictures.h"
#include "timedtext.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

int64_t ticks_of(int64_t value, AVRational tb) {
    return value == kTrackCueNoEnd ? kTimedTextUnbounded : av_rescale_q(value, tb, kTickBase);
}

int64_t stream_time_of(int64_t ticks, AVRational tb) {
    return ticks == kTimedTextUnbounded ? kTrackCueNoEnd : ticks_to_stream(ticks, tb);
}

// A document's times are absolute on the track's timeline (relative to the sample for 'dfxp');
// a document may list the cues of neighbouring samples too, so only what shows within the
// sample's own interval is kept. One parser reads every sample of the track.
class StppCues : public SampleCues {
public:
    explicit StppCues(bool times_relative_to_sample) : times_relative_to_sample_(times_relative_to_sample) {
        TimedTextLog log;
        log.write = log_xml_message;
        parser_.set_log(log);
    }

    ~StppCues() override { drop_pictures(); }

    bool cues_of(const TrackSample& sample, std::vector<TrackCue>* cues, std::string* reason) override {
        drop_pictures();
        if (ttml_sample_has_images(reinterpret_cast<const char*>(sample.data), sample.size))
            return pictures_of(sample, reason);
        if (!ttml_sample_cues(&parser_, reinterpret_cast<const char*>(sample.data), sample.size,
                              ticks_of(sample.begin, sample.time_base), ticks_of(sample.end, sample.time_base),
                              times_relative_to_sample_, &timed_, reason)) {
            return false;
        }
        for (TimedCue& t : timed_) {
            const int64_t begin = stream_time_of(t.begin_ticks, sample.time_base);
            const int64_t end = stream_time_of(t.end_ticks, sample.time_base);
            if (end <= begin) continue; // shorter than the track's time unit
            cues->push_back({begin, end, std::move(t.text)});
        }
        return true;
    }

    bool has_pictures() const override { return !pictures_.empty(); }

    bool take_pictures(EventQueue* out) override {
        if (!event_queue_reserve(out, static_cast<int32_t>(pictures_.size()))) return false;
        for (TimedEvent& event : pictures_) {
            Decoded d;
            d.kind = Decoded::Kind::Event;
            d.event = event;
            std::memset(&event, 0, sizeof event);  // the queue owns it now
            if (!event_queue_push(out, d)) return false;
        }
        pictures_.clear();
        return true;
    }

private:
    // An image-profile sample: its PNG sub-samples decoded, one picture event per state.
    bool pictures_of(const TrackSample& sample, std::string* reason) {
        if (!ttml_sample_pictures(&parser_, reinterpret_cast<const char*>(sample.data), sample.size,
                                  ticks_of(sample.begin, sample.time_base), ticks_of(sample.end, sample.time_base),
                                  times_relative_to_sample_, &timed_pictures_, reason)) {
            return false;
        }
        const std::vector<RgbaImage> images = decode_timed_images(timed_pictures_, nullptr);
        for (const TimedPictureState& state : timed_pictures_.states) {
            const bool unbounded = state.end_ticks == kTimedTextUnbounded;
            TimedEvent event;
            if (!picture_event_of(state, images, state.begin_ticks, unbounded ? 0 : state.end_ticks - state.begin_ticks,
                                  &event)) {
                *reason = "memory ran out";
                return false;
            }
            if (unbounded) event.end = EventEnd::NextEvent;  // shows until the next one
            pictures_.push_back(event);
        }
        return true;
    }

    void drop_pictures() {
        for (TimedEvent& event : pictures_) event_free(&event);
        pictures_.clear();
    }

    TimedPictures timed_pictures_;
    std::vector<TimedEvent> pictures_;  // owned until taken
    bool times_relative_to_sample_;
    TtmlParser parser_;
    std::vector<TimedCue> timed_;
};

ReaderOpen stpp_open(demux_plugin_s* inst, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_DATA || par->codec_id != AV_CODEC_ID_NONE) return ReaderOpen::Refused;
    const bool ismv = par->codec_tag == MKTAG('d', 'f', 'x', 'p');
    if (par->codec_tag != MKTAG('s', 't', 'p', 'p') && !ismv) return ReaderOpen::Refused;
    return timed_track_open(inst, st, AV_CODEC_ID_SUBRIP, std::unique_ptr<SampleCues>(new (std::nothrow) StppCues(ismv)));
}

void stpp_announce(demux_plugin_s* inst, const AVStream*) { timed_track_announce(inst, "stpp"); }

} // namespace

const Reader kStppReader = {
    "stpp",
    stpp_open,
    timed_track_decode,
    stpp_announce,
    timed_track_flush,
    timed_track_close,
};
