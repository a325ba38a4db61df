// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample detection: decode the selected stream until an event comes out, and make it the current
// sample with its times.
#include "decode.h"
#include "pipeline.h"
#include "sample.h"
#include "ticks.h"

#include "HostApi/VelkLog.h"

#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int32_t kShortestShownTicks = static_cast<int32_t>(kShortSampleMicros * kTicksPerMicro);
constexpr int32_t kLengthenedTicks = static_cast<int32_t>(kLengthenedSampleMicros * kTicksPerMicro);

// Where an event starts on the host's axis: false when it has no time, or when the axis shift
// does not fit 64 bits.
bool event_start(const demux_plugin_s* inst, const TimedEvent& e, int64_t* ticks) {
    if (e.start_ticks == kEventNoTime) return false;
    int64_t axis_ticks;
    if (__builtin_mul_overflow(host_axis_start_us(inst), kTicksPerMicro, &axis_ticks)) return false;
    return !__builtin_sub_overflow(e.start_ticks, axis_ticks, ticks);
}

void set_start(demux_plugin_s* inst, const TimedEvent& e) {
    MEDIA_FRAME* frame = inst->cur_frame;
    if (e.untimed && !inst->untimed_logged) {
        inst->untimed_logged = 1;
        VelkLogEx(L"[Quobix]Stream %d carries untimed events \n", static_cast<int>(inst->sub_stream_index));
    }
    int64_t start;
    // With no time at all the event goes where the previous sample started (0 for the first):
    // never at the INT64_MIN that stands for "no time".
    if (!event_start(inst, e, &start)) start = frame->timestamp;
    frame->timestamp = start;
    frame->timestamp_copy = start;
}

int32_t clamp_ticks(int64_t ticks) { return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks); }

// The current sample lasts ticks, or as long as a duration holds: the rest of the event comes
// as further pieces of it (next_piece).
void set_length(demux_plugin_s* inst, int64_t ticks) {
    MEDIA_FRAME* frame = inst->cur_frame;
    frame->duration = clamp_ticks(ticks);
    if (__builtin_add_overflow(frame->timestamp, ticks, &inst->cue_end)) inst->cue_end = INT64_MAX;
}

// The current sample becomes the piece of its event that starts at start.
void place_piece(demux_plugin_s* inst, int64_t start) {
    MEDIA_FRAME* frame = inst->cur_frame;
    frame->timestamp = start;
    frame->timestamp_copy = start;
    frame->duration = clamp_ticks(inst->cue_end - start);
}

// An event longer than a sample's duration holds goes on as the next piece of the same content,
// from where the last one ended.
bool next_piece(demux_plugin_s* inst, uint32_t* size_out) {
    const MEDIA_FRAME* frame = inst->cur_frame;
    if (!frame || inst->eof) return false;
    const int64_t end = frame->timestamp + frame->duration;
    if (inst->cue_end <= end) return false;
    place_piece(inst, end);
    *size_out = inst->cue_size_out;
    return true;
}

// Where the stream's next event starts, decoded ahead for this; false when the stream ends
// first, or when that event is untimed or starts no later than the current sample (it then
// says nothing about this one's end).
bool next_event_start(demux_plugin_s* inst, AVPacket* pkt, int64_t* ticks) {
    const Decoded* next = peek_next_event(inst, pkt);
    return next && event_start(inst, next->event, ticks) && *ticks > inst->cur_frame->timestamp;
}

// Samples of a second or less get two, but never run into the next event: a cue lengthened
// over the next one would show two at once. The lengthening never shortens a sample.
void lengthen_short_sample(MEDIA_FRAME* frame, bool have_next, int64_t next_start) {
    if (frame->duration > kShortestShownTicks) return;
    int64_t shown = kLengthenedTicks;
    if (have_next && next_start - frame->timestamp < shown) shown = next_start - frame->timestamp;
    if (shown > frame->duration) frame->duration = static_cast<int32_t>(shown);
}

// An event that lasts until the next one (a picture, or text that the next event replaces)
// shows until the stream's next event starts (a clearing event or the next picture), or until
// its own limit when that comes first.
void set_end_at_next_event(demux_plugin_s* inst, const TimedEvent& e, AVPacket* pkt) {
    MEDIA_FRAME* frame = inst->cur_frame;
    const int64_t start = frame->timestamp;
    const bool have_limit = e.limit_ticks != kEventNoTime;
    int64_t end = have_limit ? start + e.limit_ticks : INT64_MAX;
    int64_t next_start = 0;
    const bool have_next = next_event_start(inst, pkt, &next_start);
    if (have_next && next_start < end) end = next_start;
    // At the end of the stream with neither, the previous sample's duration stands.
    if (have_limit || have_next) set_length(inst, end - start);
    lengthen_short_sample(frame, have_next, next_start);
}

void set_duration(demux_plugin_s* inst, const TimedEvent& e, AVPacket* pkt) {
    MEDIA_FRAME* frame = inst->cur_frame;
    if (e.end == EventEnd::NextEvent) return set_end_at_next_event(inst, e, pkt);
    if (e.end == EventEnd::Given) {
        set_length(inst, e.duration_ticks);
        // A picture with its own duration keeps it, and a short one gets two seconds whatever
        // follows.
        if (e.kind == EventKind::Picture && (e.rect_count > 0 || e.composed)) {
            return lengthen_short_sample(frame, false, 0);
        }
    }
    // A text event without an end of its own keeps the previous sample's duration.
    if (frame->duration > kShortestShownTicks) return; // only short cues need the next event
    int64_t next_start = 0;
    const bool have_next = next_event_start(inst, pkt, &next_start);
    lengthen_short_sample(frame, have_next, next_start);
}

// While a seek or a stream change lands: whether the event, timed as the current sample, ended
// by the target, and is left out for that. The first one that does not ends the landing, on
// its piece that shows at the target (pieces of a long event start every INT32_MAX ticks).
bool ended_before_landing(demux_plugin_s* inst) {
    if (!inst->landing.active) return false;
    const MEDIA_FRAME* frame = inst->cur_frame;
    const int64_t target = inst->landing.target;
    if (inst->cue_end <= target) return true;
    if (frame->timestamp + frame->duration <= target) {
        place_piece(inst, frame->timestamp + (target - frame->timestamp) / INT32_MAX * INT32_MAX);
    }
    inst->landing.active = 0;
    return false;
}

// While landing, a packet the reader refused that lies before the target (or carries no time)
// is from the stretch read to land, not from what the host asked for.
bool refused_before_landing(const demux_plugin_s* inst, const Decoded& d) {
    if (!inst->landing.active) return false;
    int64_t start = 0;
    return !event_start(inst, d.event, &start) || start < inst->landing.target;
}

} // namespace

Detection detect_next_sample(demux_plugin_s* inst, uint32_t* size_out) {
    // One packet for the instance's life: every path below leaves it blank.
    if (!inst->packet) inst->packet = av_packet_alloc();
    AVPacket* const pkt = inst->packet;
    if (!pkt) return Detection::NoMemory;

    if (next_piece(inst, size_out)) return Detection::Sample;
    resolve_pending_seek(inst, pkt);
    Decoded d;
    for (;;) {
        d = next_decoded(inst, pkt);
        if (d.kind == Decoded::Kind::EndOfStream) {
            VelkLogEx(L"[Quobix]Read frame eof ,errnum = %d \n", -1);
            inst->eof = 1;
            inst->landing.active = 0; // nothing shows at a target past the end
            return Detection::EndOfStream;
        }
        if (d.kind == Decoded::Kind::Failed) {
            if (refused_before_landing(inst, d)) continue;
            VelkLogEx(L"[Quobix] decode failed ,errnum = %d \n", -1);
            return Detection::DecodeFailed;
        }
        // A clearing event: nothing to show, read on.
        if (d.event.kind == EventKind::Clear) {
            event_free(&d.event);
            continue;
        }
        if (!inst->cur_frame) {
            inst->cur_frame = static_cast<MEDIA_FRAME*>(std::calloc(1, sizeof(MEDIA_FRAME)));
            if (!inst->cur_frame) {
                event_free(&d.event);
                return Detection::NoMemory;
            }
        }
        set_start(inst, d.event);
        inst->cue_end = INT64_MIN;
        set_duration(inst, d.event, pkt);
        MEDIA_FRAME* frame = inst->cur_frame;
        if (inst->cue_end < frame->timestamp + frame->duration) inst->cue_end = frame->timestamp + frame->duration;
        if (!ended_before_landing(inst)) break;
        event_free(&d.event);
    }
    const int built = d.event.kind == EventKind::Text ? build_text_sample(inst, d.event, size_out)
                                                       : build_picture_sample(inst, d.event, size_out);
    event_recycle(&d.event, &inst->spare_lines);
    inst->cue_size_out = *size_out;
    if (built == 1) return Detection::Sample;
    inst->cue_end = INT64_MIN; // an empty picture comes once
    return built == 0 ? Detection::EmptyPicture : Detection::NoMemory;
}

int32_t demuxer_detect_next_sample_api(DemuxHandle h, uint32_t*, uint32_t* size_out) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    // Before a successful start there is no source, reader or stream to read from.
    if (!inst->serving) {
        inst->eof = 1;
        return -1;
    }
    switch (detect_next_sample(inst, size_out)) {
    case Detection::Sample: return 1;
    case Detection::EmptyPicture: return 0;
    default: return -1;
    }
}
