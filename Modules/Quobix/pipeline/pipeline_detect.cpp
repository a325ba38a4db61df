// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample detection: decode the selected stream until an event comes out, and make it the current
// sample with its times.
#include "decode.h"
#include "ffmpeg_ptr.h"
#include "pipeline.h"
#include "sample.h"
#include "text.h"
#include "ticks.h"

#include "HostApi/VelkLog.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int32_t kShortestShownTicks = static_cast<int32_t>(kTicksPerSecond);
constexpr int32_t kLengthenedTicks = static_cast<int32_t>(2 * kTicksPerSecond);
// PGS pictures end "never": a later display set clears them.
constexpr uint32_t kNoDecoderEnd = 0xFFFFFFFF;

// A time on the host's axis from a value in time base tb: false when there is none, or when it
// does not fit 64 bits (av_rescale_q answers INT64_MIN for that).
bool to_host_ticks(int64_t value, AVRational tb, int64_t axis_start_us, int64_t* ticks) {
    if (value == AV_NOPTS_VALUE) return false;
    const int64_t scaled = av_rescale_q(value, tb, kTickBase);
    if (scaled == INT64_MIN) return false;
    int64_t axis_ticks;
    if (__builtin_mul_overflow(axis_start_us, kTicksPerMicro, &axis_ticks)) return false;
    return !__builtin_sub_overflow(scaled, axis_ticks, ticks);
}

// Where an event starts: the packet's pts; for a packet without one, the event's own pts (set
// by the decoder, in AV_TIME_BASE units), then the packet's dts. False when none of them holds a
// time.
bool event_start(const demux_plugin_s* inst, const Decoded& d, int64_t* ticks) {
    const AVFormatContext* fmt = inst->format_ctx;
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    const int64_t axis_us = host_axis_start_us(inst);
    return to_host_ticks(d.pts, tb, axis_us, ticks) ||
           to_host_ticks(d.sub.pts, AV_TIME_BASE_Q, axis_us, ticks) ||
           to_host_ticks(d.dts, tb, axis_us, ticks);
}

void set_start(demux_plugin_s* inst, const Decoded& d) {
    MEDIA_FRAME* frame = inst->cur_frame;
    if (d.pts == AV_NOPTS_VALUE && !inst->untimed_logged) {
        inst->untimed_logged = 1;
        VelkLogEx(L"[Quobix]Stream %d carries untimed events \n", static_cast<int>(inst->sub_stream_index));
    }
    int64_t start;
    // With no time at all the event goes where the previous sample started (0 for the first):
    // never at the INT64_MIN that stands for "no time".
    if (!event_start(inst, d, &start)) start = frame->timestamp;
    frame->timestamp = start;
    frame->timestamp_copy = start;
}

bool is_picture(const AVSubtitle& event) {
    return event.num_rects > 0 && event.rects[0]->type == SUBTITLE_BITMAP;
}

// Events that show until the stream's next one when their packet has no duration: pictures,
// and the text of codecs whose events the next one replaces (teletext pages).
bool shows_until_next_event(const demux_plugin_s* inst, const AVSubtitle& event) {
    return is_picture(event) || (inst->codec_ctx && TextEndsAtNextEvent(inst->codec_ctx->codec_id));
}

int32_t clamp_ticks(int64_t ticks) { return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks); }

// The packet's duration in ticks, clamped to what the 32-bit field holds. False when the packet
// has none: none given (<= 0), or one too long to convert (FFmpeg's Matroska muxer writes
// INT64_MAX for "unknown"), which says no more about the end than none.
bool packet_duration_ticks(const demux_plugin_s* inst, const Decoded& d, int32_t* ticks) {
    if (d.duration <= 0) return false;
    const AVRational tb = inst->format_ctx->streams[inst->sub_stream_index]->time_base;
    const int64_t scaled = av_rescale_q(d.duration, tb, kTickBase);
    if (scaled == INT64_MIN) return false;
    *ticks = clamp_ticks(scaled);
    return true;
}

// Where the stream's next event starts, decoded ahead for this; false when the stream ends
// first, or when that event is untimed or starts no later than the current sample (it then
// says nothing about this one's end).
bool next_event_start(demux_plugin_s* inst, AVPacket* pkt, int64_t* ticks) {
    const Decoded* next = peek_next_event(inst, pkt);
    return next && event_start(inst, *next, ticks) && *ticks > inst->cur_frame->timestamp;
}

// Samples of a second or less get two, but never run into the next event: a cue lengthened
// over the next one would show two at once. The lengthening never shortens a sample.
void lengthen_short_sample(MEDIA_FRAME* frame, bool have_next, int64_t next_start) {
    if (frame->duration > kShortestShownTicks) return;
    int64_t shown = kLengthenedTicks;
    if (have_next && next_start - frame->timestamp < shown) shown = next_start - frame->timestamp;
    if (shown > frame->duration) frame->duration = static_cast<int32_t>(shown);
}

// A picture (or text that the next event replaces) without a packet duration shows until the
// stream's next event starts (a clearing event or the next picture), or until the decoder's own
// end when that comes first.
void set_picture_end(demux_plugin_s* inst, const Decoded& d, AVPacket* pkt) {
    MEDIA_FRAME* frame = inst->cur_frame;
    const int64_t start = frame->timestamp;
    bool have_end = false;
    int64_t end = INT64_MAX;
    const AVSubtitle& sub = d.sub;
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time != kNoDecoderEnd) {
        have_end = true;
        end = start + int64_t{sub.end_display_time} * kTicksPerMs;
    }
    int64_t next_start = 0;
    const bool have_next = next_event_start(inst, pkt, &next_start);
    if (have_next && next_start < end) end = next_start;
    // At the end of the stream with neither, the previous sample's duration stands.
    if (have_end || have_next) frame->duration = clamp_ticks(end - start);
    lengthen_short_sample(frame, have_next, next_start);
}

void set_duration(demux_plugin_s* inst, const Decoded& d, AVPacket* pkt) {
    MEDIA_FRAME* frame = inst->cur_frame;
    int32_t ticks = 0;
    const bool has_duration = packet_duration_ticks(inst, d, &ticks);
    if (!has_duration && shows_until_next_event(inst, d.sub)) return set_picture_end(inst, d, pkt);
    if (is_picture(d.sub)) {
        // A picture with its own duration keeps it, and a short one gets two seconds whatever
        // follows.
        frame->duration = ticks;
        return lengthen_short_sample(frame, false, 0);
    }
    // A text event without a duration keeps the previous sample's.
    if (has_duration) frame->duration = ticks;
    if (frame->duration > kShortestShownTicks) return; // only short cues need the next event
    int64_t next_start = 0;
    const bool have_next = next_event_start(inst, pkt, &next_start);
    lengthen_short_sample(frame, have_next, next_start);
}

} // namespace

Detection detect_next_sample(demux_plugin_s* inst, uint32_t* size_out) {
    // One packet for the instance's life: every path below leaves it blank.
    if (!inst->packet) inst->packet = av_packet_alloc();
    AVPacket* const pkt = inst->packet;
    if (!pkt) return Detection::NoMemory;

    resolve_pending_seek(inst, pkt);
    Decoded d;
    for (;;) {
        d = next_decoded(inst, pkt);
        if (d.kind == Decoded::Kind::EndOfStream) {
            VelkLogEx(L"[Quobix]Read frame eof ,errnum = %d \n", -1);
            inst->eof = 1;
            return Detection::EndOfStream;
        }
        if (d.kind == Decoded::Kind::Failed) {
            VelkLogEx(L"[Quobix] decode failed ,errnum = %d \n", -1);
            return Detection::DecodeFailed;
        }
        if (d.sub.rects) break;
        // A clearing event without a rectangle array (PGS, DVB): nothing to show, read on.
        avsubtitle_free(&d.sub);
    }
    SubtitleGuard event(d.sub);

    if (!inst->cur_frame) {
        inst->cur_frame = static_cast<MEDIA_FRAME*>(std::calloc(1, sizeof(MEDIA_FRAME)));
        if (!inst->cur_frame) return Detection::NoMemory;
    }
    set_start(inst, d);
    set_duration(inst, d, pkt);

    // An event with a rectangle array but no rectangle shows nothing, like an empty box.
    if (d.sub.num_rects == 0) return Detection::EmptyPicture;
    int built = 1; // other types: only the times changed
    switch (d.sub.rects[0]->type) {
    case SUBTITLE_TEXT:
    case SUBTITLE_ASS:
        built = build_text_sample(inst, d.sub, size_out);
        break;
    case SUBTITLE_BITMAP:
        built = build_picture_sample(inst, d.sub, size_out);
        break;
    default:
        break;
    }
    if (built == 1) return Detection::Sample;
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
