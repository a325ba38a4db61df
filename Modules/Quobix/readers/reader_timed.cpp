// SPDX-License-Identifier: LGPL-2.1-or-later
// The machinery the MP4 timed-text readers share (reader_timed.h): sample intervals, the held
// cue and the decoder for cue texts.
#include "reader_timed.h"
#include "charset.h"
#include "format_traits.h"
#include "subtitle_event.h"
#include "text.h"

#include "HostApi/VelkLog.h"

#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct TimedTrackState {
    std::unique_ptr<SampleCues> cues;

    // The last sample read, waiting for its end: the next packet's time, or the stream's.
    bool has_sample;
    std::string sample_bytes;
    int64_t sample_time;     // stream time base; AV_NOPTS_VALUE when the packet had none
    int64_t sample_duration; // 0 or less: the packet carried none

    // The last cue made, waiting to see whether the next sample goes on with it.
    bool has_cue;
    TrackCue cue;

    AVPacket* carrier; // hands carrier_text to the decoder; never owns its data
    std::string carrier_text;
    std::string repaired; // a cue's text with its damaged bytes replaced
    std::vector<TrackCue> sample_cues;
    std::string refusal;
};

TimedTrackState* state_of(demux_plugin_s* inst) { return static_cast<TimedTrackState*>(inst->reader.state); }

const AVStream* selected_stream(const demux_plugin_s* inst) {
    return inst->format_ctx->streams[inst->sub_stream_index];
}

// Where the held sample stops showing: its own duration; else the next packet's time; at the
// end of the stream, the stream's end (read as the demuxer reads its own duration). An end that
// is not after the start, or that passes 64 bits on a damaged track, says nothing.
int64_t held_sample_end(const TimedTrackState* s, const AVPacket* next, const AVStream* st, bool duration_is_end) {
    int64_t end = kTrackCueNoEnd;
    if (s->sample_duration > 0) {
        if (__builtin_add_overflow(s->sample_time, s->sample_duration, &end)) end = kTrackCueNoEnd;
    } else if (next) {
        if (packet_time(next) != AV_NOPTS_VALUE) end = packet_time(next);
    } else if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
        const int64_t origin = duration_is_end || st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        if (__builtin_add_overflow(origin, st->duration, &end)) end = kTrackCueNoEnd;
    }
    return end > s->sample_time ? end : kTrackCueNoEnd;
}

// The held cue's text through the decoder, as one event with the cue's times. A cue the decoder
// makes nothing of adds nothing.
bool emit_held_cue(demux_plugin_s* inst, TimedTrackState* s, EventQueue* out) {
    if (!s->has_cue) return true;
    s->has_cue = false;
    PacketTimes times;
    times.pts = s->cue.begin;
    times.dts = s->cue.begin;
    times.duration = s->cue.end == kTrackCueNoEnd ? 0 : s->cue.end - s->cue.begin;

    // A damaged byte of a cue costs that character, not the cue: FFmpeg's text decoders refuse
    // an event that is not valid UTF-8.
    const std::string* text = &s->cue.text;
    size_t repaired_bytes = 0;
    if (const char* repaired =
            convert_packet_text(&inst->text_conversion, text->data(), text->size(), 0, &repaired_bytes)) {
        s->repaired.assign(repaired, repaired_bytes);
        text = &s->repaired;
    }
    SubtitleDecode got;
    return push_cue_text(inst, *text, times, selected_stream(inst)->time_base, s->carrier, &s->carrier_text, out, &got);
}

// One cue of a sample: joins the held cue when it goes on with the same text, else the held one
// goes out and this one is held.
bool take_cue(demux_plugin_s* inst, TimedTrackState* s, TrackCue& cue, EventQueue* out) {
    if (s->has_cue && s->cue.end == cue.begin && s->cue.text == cue.text) {
        s->cue.end = cue.end;
        return true;
    }
    if (!emit_held_cue(inst, s, out)) return false;
    s->cue = std::move(cue);
    s->has_cue = true;
    return true;
}

bool finish_held_sample(demux_plugin_s* inst, TimedTrackState* s, const AVPacket* next, EventQueue* out) {
    s->has_sample = false;
    const AVStream* st = selected_stream(inst);
    const TrackSample sample = {reinterpret_cast<const uint8_t*>(s->sample_bytes.data()), s->sample_bytes.size(),
                                s->sample_time, held_sample_end(s, next, st, inst->format_traits->duration_is_track_end),
                                st->time_base};
    s->sample_cues.clear();
    std::string& reason = s->refusal;
    reason.clear();
    if (s->sample_time == AV_NOPTS_VALUE) reason = "it carries no time";
    if (!reason.empty() || !s->cues->cues_of(sample, &s->sample_cues, &reason)) {
        VelkLogEx(L"[Quobix]Timed text sample at %lld refused: %s \n", static_cast<long long>(s->sample_time),
                  reason.c_str());
        // The held cue is earlier than the refused sample and comes out first.
        if (!emit_held_cue(inst, s, out) || !event_queue_reserve(out, 1)) return false;
        PacketTimes refused;
        refused.pts = refused.dts = s->sample_time;
        return push_refused_packet(refused, st->time_base, out);
    }
    for (TrackCue& cue : s->sample_cues) {
        if (!take_cue(inst, s, cue, out)) return false;
    }
    // Pictures come after the held cue, which is earlier.
    if (s->cues->has_pictures() && (!emit_held_cue(inst, s, out) || !s->cues->take_pictures(out))) return false;
    return true;
}

} // namespace

ReaderOpen timed_track_open(demux_plugin_s* inst, const AVStream* st, AVCodecID cue_decoder,
                            std::unique_ptr<SampleCues> cues) {
    if (!cues) return ReaderOpen::Failed;
    auto* s = new (std::nothrow) TimedTrackState{};
    if (!s) return ReaderOpen::Failed;
    inst->reader.state = s;
    s->cues = std::move(cues);
    s->carrier = av_packet_alloc();
    if (!s->carrier || !open_text_decoder(inst, cue_decoder, st->time_base)) return ReaderOpen::Failed;
    // Cue texts are UTF-8 whatever the user's set: the documents and boxes say so themselves.
    // Their bytes come from the track, so they are checked all the same.
    open_text_conversion(&inst->text_conversion, kUtf8);
    return ReaderOpen::Opened;
}

bool timed_track_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    TimedTrackState* s = state_of(inst);
    if (s->has_sample && !finish_held_sample(inst, s, pkt, out)) return false;
    if (!pkt) return emit_held_cue(inst, s, out);
    s->has_sample = true;
    s->sample_bytes.assign(reinterpret_cast<const char*>(pkt->data), pkt->data ? static_cast<size_t>(pkt->size) : 0);
    s->sample_time = packet_time(pkt);
    s->sample_duration = pkt->duration;
    return true;
}

void timed_track_flush(demux_plugin_s* inst) {
    TimedTrackState* s = state_of(inst);
    if (!s) return;
    s->has_sample = false;
    s->has_cue = false;
}

// The decoder is the record's codec_ctx, released by destroy's own step.
void timed_track_close(demux_plugin_s* inst) {
    TimedTrackState* s = state_of(inst);
    if (!s) return;
    av_packet_free(&s->carrier);
    delete s;
    inst->reader.state = nullptr;
}

void timed_track_announce(demux_plugin_s* inst, const char* fourcc) {
    std::memcpy(&inst->stream_info.fourcc, fourcc, sizeof inst->stream_info.fourcc);
    inst->stream_info.sample_kind = kSampleKindText;
    inst->ass_field_count = kDecodedLineFields;
}
