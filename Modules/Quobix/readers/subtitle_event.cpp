// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's AVSubtitle into our event: the lines' text fields stripped of markup, the bitmaps
// taken as they are, the times from the packet and the decoder.
#include "subtitle_event.h"
#include "text.h"
#include "ticks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// PGS pictures end "never": a later display set clears them.
constexpr uint32_t kNoDecoderEnd = 0xFFFFFFFF;

// A value in time base tb as ticks; kEventNoTime when there is none or it does not fit 64 bits
// (av_rescale_q answers INT64_MIN for that).
int64_t ticks_of(int64_t value, AVRational tb) {
    if (value == AV_NOPTS_VALUE) return kEventNoTime;
    return av_rescale_q(value, tb, kTickBase);
}

int64_t start_of(const PacketTimes& times, int64_t event_pts_us, AVRational tb) {
    int64_t ticks = ticks_of(times.pts, tb);
    if (ticks == kEventNoTime) ticks = ticks_of(event_pts_us, AV_TIME_BASE_Q);
    if (ticks == kEventNoTime) ticks = ticks_of(times.dts, tb);
    return ticks;
}

// Where the decoder's display times count from, in ticks: the time it was given. FFmpeg's XSUB
// decoder reads the packet's pts as microseconds whatever the stream's time base (none: 0), and
// rounds it to milliseconds; every other decoder's times count from the packet's own time.
int64_t display_origin(const demux_plugin_s* inst, const PacketTimes& times, int64_t start_ticks) {
    if (!inst->codec_ctx || inst->codec_ctx->codec_id != AV_CODEC_ID_XSUB) return start_ticks;
    const int64_t given_ms = times.pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(times.pts, AV_TIME_BASE_Q, {1, 1000});
    return given_ms * kTicksPerMs;
}

bool is_picture(const AVSubtitle& sub) { return sub.num_rects > 0 && sub.rects[0]->type == SUBTITLE_BITMAP; }

void set_end(const demux_plugin_s* inst, const AVSubtitle& sub, const PacketTimes& times, AVRational tb, TimedEvent* e) {
    // A duration too long to convert (FFmpeg's Matroska muxer writes INT64_MAX for "unknown")
    // says no more about the end than none.
    const int64_t duration = times.duration > 0 ? av_rescale_q(times.duration, tb, kTickBase) : INT64_MIN;
    if (duration != INT64_MIN) {
        e->end = EventEnd::Given;
        e->duration_ticks = duration;
        return;
    }
    if (!is_picture(sub) && !(inst->codec_ctx && TextEndsAtNextEvent(inst->codec_ctx->codec_id))) {
        e->end = EventEnd::Unknown;
        return;
    }
    e->end = EventEnd::NextEvent;
    e->limit_ticks = kEventNoTime;
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time != kNoDecoderEnd) {
        e->limit_ticks = int64_t{sub.end_display_time - sub.start_display_time} * kTicksPerMs;
    }
}

bool take_lines(demux_plugin_s* inst, AVSubtitle* sub, TimedEvent* e) {
    const bool ass = sub->rects[0]->type == SUBTITLE_ASS;
    event_take_spare(e, &inst->spare_lines);
    for (unsigned i = 0; i < sub->num_rects; ++i) {
        AVSubtitleRect* rect = sub->rects[i];
        const char* line = parseassfun(inst, ass ? rect->ass : rect->text);
        if (!line || !*line) continue;
        // Stripping never lengthens a line.
        const size_t len = std::strlen(line);
        char* room = event_line_room(e, len);
        if (!room) return false;
        StripTags(line, room, static_cast<int>(len + 1));
        event_end_line(e);
    }
    return true;
}

// The rectangles' indices and palettes change hands: avsubtitle_free leaves them alone.
bool take_bitmaps(AVSubtitle* sub, TimedEvent* e) {
    e->rects = static_cast<PaletteRect*>(std::calloc(sub->num_rects, sizeof(PaletteRect)));
    if (!e->rects) return false;
    for (unsigned i = 0; i < sub->num_rects; ++i) {
        AVSubtitleRect* rect = sub->rects[i];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
        PaletteRect& out = e->rects[e->rect_count++];
        out = {rect->x, rect->y, rect->w, rect->h, rect->linesize[0], rect->data[0],
               reinterpret_cast<uint32_t*>(rect->data[1])};
        rect->data[0] = rect->data[1] = nullptr;
    }
    return true;
}

} // namespace

PacketTimes packet_times_of(const AVPacket* pkt) { return {pkt->pts, pkt->dts, pkt->duration}; }

int64_t packet_time(const AVPacket* pkt) { return pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts; }

SubtitleDecode decode_subtitle(AVCodecContext* ctx, const AVPacket* pkt, AVSubtitle* sub) {
    *sub = AVSubtitle{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(ctx, sub, &got, const_cast<AVPacket*>(pkt));
    if (ret < 0 || !got) {
        if (got) avsubtitle_free(sub);
        *sub = AVSubtitle{};
        return ret < 0 ? SubtitleDecode::Failed : SubtitleDecode::Nothing;
    }
    return SubtitleDecode::Got;
}

bool event_from_subtitle(demux_plugin_s* inst, AVSubtitle* sub, const PacketTimes& times, AVRational tb,
                         TimedEvent* out) {
    *out = TimedEvent{};
    out->start_ticks = start_of(times, sub->pts, tb);
    out->untimed = times.pts == AV_NOPTS_VALUE;
    set_end(inst, *sub, times, tb, out);
    // The event shows from its own display start, counted from the time the decoder was given.
    const int64_t shown_after = int64_t{sub->start_display_time} * kTicksPerMs;
    const int64_t origin = display_origin(inst, times, out->start_ticks);
    if (origin != kEventNoTime && (shown_after != 0 || origin != out->start_ticks)) {
        out->start_ticks = origin + shown_after;
        if (out->end == EventEnd::Given) out->duration_ticks = std::max<int64_t>(out->duration_ticks - shown_after, 0);
    }
    bool ok = true;
    if (!sub->rects) {
        out->kind = EventKind::Clear; // a clearing event (PGS, DVB)
    } else if (sub->num_rects == 0 || sub->rects[0]->type == SUBTITLE_BITMAP) {
        // An array without a rectangle shows nothing, like an empty box.
        out->kind = EventKind::Picture;
        ok = sub->num_rects == 0 || take_bitmaps(sub, out);
    } else if (sub->rects[0]->type == SUBTITLE_TEXT || sub->rects[0]->type == SUBTITLE_ASS) {
        out->kind = EventKind::Text;
        ok = take_lines(inst, sub, out);
    } else {
        out->kind = EventKind::Clear; // no FFmpeg decoder makes other types
    }
    avsubtitle_free(sub);
    if (!ok) event_free(out);
    return ok;
}

bool push_subtitle_event(demux_plugin_s* inst, AVSubtitle* sub, const PacketTimes& times, AVRational tb,
                         EventQueue* out) {
    Decoded d;
    d.kind = Decoded::Kind::Event;
    if (!event_from_subtitle(inst, sub, times, tb, &d.event)) return false;
    return event_queue_push(out, d);
}

bool push_refused_packet(const PacketTimes& times, AVRational tb, EventQueue* out) {
    Decoded d;
    d.kind = Decoded::Kind::Failed;
    d.event.start_ticks = ticks_of(times.pts != AV_NOPTS_VALUE ? times.pts : times.dts, tb);
    return event_queue_push(out, d);
}

bool decode_and_push(demux_plugin_s* inst, const AVPacket* pkt, const PacketTimes& times, AVRational tb, EventQueue* out,
                     SubtitleDecode* got) {
    if (!event_queue_reserve(out, 1)) return false;
    AVSubtitle sub;
    const SubtitleDecode result = decode_subtitle(inst->codec_ctx, pkt, &sub);
    if (got) *got = result;
    switch (result) {
    case SubtitleDecode::Failed: return push_refused_packet(times, tb, out);
    case SubtitleDecode::Nothing: return true;
    case SubtitleDecode::Got: break;
    }
    return push_subtitle_event(inst, &sub, times, tb, out);
}

bool push_cue_text(demux_plugin_s* inst, const std::string& text, const PacketTimes& times, AVRational tb,
                   AVPacket* carrier, std::string* scratch, EventQueue* out, SubtitleDecode* got) {
    // The decoder only reads the packet, so it may point into our buffer, padded as FFmpeg asks.
    scratch->assign(text).append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    carrier->data = reinterpret_cast<uint8_t*>(&(*scratch)[0]);
    carrier->size = static_cast<int>(text.size());
    carrier->pts = times.pts;
    carrier->dts = times.dts;
    carrier->duration = times.duration;
    const bool ok = decode_and_push(inst, carrier, times, tb, out, got);
    carrier->data = nullptr;
    carrier->size = 0;
    return ok;
}
