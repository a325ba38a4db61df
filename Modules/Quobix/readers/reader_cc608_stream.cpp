// SPDX-License-Identifier: LGPL-2.1-or-later
// An EIA-608 stream of its own (a QuickTime 'c608' track, an SCC file): a packet holds the byte
// pairs of consecutive frames, so a packet of n pairs of a field spans n frames of 1001/30000 s,
// pair k shown at the packet's time + k frames. CC1's pairs go through the channel filter to
// our 608 screen one at a time; whenever what shows changes, the screen showing ends at that
// pair's frame and the new one begins (an erase: nothing begins). The screen showing at the end
// of the stream lasts until the end of the last packet.
#include "caption_showing.h"
#include "format_traits.h"
#include "reader.h"
#include "subtitle_event.h"
#include "text.h"

#include "cc_channel_filter.h"
#include "cc_data.h"
#include "cea608_screen.h"

#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr AVRational kFrameRate608 = {30000, 1001};

struct Cc608StreamState {
    captions::Cc608Filter filter;
    captions::Cea608Screen screen;
    CaptionShowing shown;
    std::string written; // scratch: the screen as written out after a pair
    int64_t stream_end; // end of the last packet read (stream time base)
    bool drained;
};

Cc608StreamState* state_of(demux_plugin_s* inst) { return static_cast<Cc608StreamState*>(inst->reader.state); }

void restart(Cc608StreamState* s) {
    captions::cc608_filter_reset(s->filter);
    captions::cea608_screen_reset(s->screen);
    caption_showing_reset(s->shown);
    s->stream_end = AV_NOPTS_VALUE;
    s->drained = false;
}

bool is_cc608_stream(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && CodecIsCea608Stream(st->codecpar->codec_id);
}

ReaderOpen cc608_stream_open(demux_plugin_s* inst, const AVStream* st) {
    if (!is_cc608_stream(st)) return ReaderOpen::Refused;
    auto* s = new (std::nothrow) Cc608StreamState{};
    if (!s) return ReaderOpen::Failed;
    restart(s);
    s->shown.time_base = st->time_base;
    inst->reader.state = s;
    return ReaderOpen::Opened;
}

// One pair of the channel at time t (stream time base).
bool feed_pair(Cc608StreamState* s, const uint8_t* triplet, int64_t t, EventQueue* out) {
    if (!captions::cea608_screen_apply(s->screen, triplet[1], triplet[2])) return true;
    captions::cea608_screen_text(s->screen, s->written);
    if (s->written == s->shown.text) return true;
    return caption_showing_change(s->shown, t, s->written, out);
}

// Feeds the packet's CC1 pairs one frame apart; at the end of the stream the screen still
// showing comes out, once.
bool cc608_stream_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out) {
    Cc608StreamState* s = state_of(inst);
    if (!pkt) {
        if (s->drained) return true;
        s->drained = true;
        return caption_showing_finish(s->shown, s->stream_end, out);
    }
    const int64_t start = packet_time(pkt);
    if (start == AV_NOPTS_VALUE) return true; // pairs without a time show nowhere
    // A damaged track's times may lie at the end of the range: no pair counts past it.
    const int64_t end = pkt->duration > 0 && start <= INT64_MAX - pkt->duration ? start + pkt->duration : start;
    if (s->stream_end == AV_NOPTS_VALUE || end > s->stream_end) s->stream_end = end;
    const AVRational tb = s->shown.time_base;
    const size_t count = pkt->size > 0 ? static_cast<size_t>(pkt->size) / captions::kTripletBytes : 0;
    int64_t frame = 0; // the pair's frame among the packet's field-1 pairs
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = pkt->data + i * captions::kTripletBytes;
        if ((t[0] & captions::kCcTypeMask) != 0) continue;
        const int64_t offset = av_rescale_q(frame++, av_inv_q(kFrameRate608), tb);
        if (offset < 0 || start > INT64_MAX - offset) break;
        uint8_t kept[captions::kTripletBytes];
        if (captions::cc608_filter_channel(s->filter, captions::CcChannel::Cc1, t, 1, kept) == 0) continue;
        // The screen starts in pop-on mode, which an erase or end of caption that starts the
        // channel implies.
        s->filter.pop_on_implied = false;
        if (!feed_pair(s, kept, start + offset, out)) return false;
    }
    return true;
}

void cc608_stream_announce(demux_plugin_s* inst, const AVStream* st) { SetStreamCodecInfo(inst, st->codecpar->codec_id); }

void cc608_stream_flush(demux_plugin_s* inst) {
    Cc608StreamState* s = state_of(inst);
    if (s) restart(s);
}

void cc608_stream_close(demux_plugin_s* inst) {
    delete state_of(inst);
    inst->reader.state = nullptr;
}

// Another EIA-608 stream with times in the same base reads the same way; a flush starts it afresh.
bool cc608_stream_serves_too(const demux_plugin_s* inst, const AVStream* st) {
    const auto* s = static_cast<const Cc608StreamState*>(inst->reader.state);
    return s && is_cc608_stream(st) && av_cmp_q(st->time_base, s->shown.time_base) == 0;
}

// cc_data byte pairs with parity bits: text in binary records.
PacketText cc608_stream_packet_text(const demux_plugin_s*) { return PacketText::Framed; }

// What shows at a time depends on every pair before it: a pop-on caption is loaded before its
// End Of Caption and may show for minutes. An SCC file, which FFmpeg's demuxer holds whole, is
// read again from its start; a track inside a movie from 10 s before the target, as captions
// inside video are.
int64_t cc608_stream_seek_preroll(const demux_plugin_s* inst) {
    return inst->format_traits->packets_held_whole ? kSeekFromStart : kCaptionSeekPrerollUs;
}

} // namespace

const Reader kCc608StreamReader = {
    "cc608",
    cc608_stream_open,
    cc608_stream_decode,
    cc608_stream_announce,
    cc608_stream_flush,
    cc608_stream_close,
    cc608_stream_serves_too,
    cc608_stream_packet_text,
    nullptr,
    nullptr,
    cc608_stream_seek_preroll,
};
