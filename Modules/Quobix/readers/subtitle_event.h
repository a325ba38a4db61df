// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's decoded subtitles (AVSubtitle) made our events: where the readers that drive one of
// FFmpeg's decoders hand their results over. Nothing past the readers sees an AVSubtitle.
#ifndef QUOBIX_SUBTITLE_EVENT_H
#define QUOBIX_SUBTITLE_EVENT_H

#include "queues.h"
#include "record.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

// The times of the packet that completed an event, in the stream's time base.
struct PacketTimes {
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    int64_t duration = 0; // 0 or less: the packet carried none
};

PacketTimes packet_times_of(const AVPacket* pkt);

// A packet's time, for every reader alike: its pts, else its dts (AV_NOPTS_VALUE: neither).
int64_t packet_time(const AVPacket* pkt);

// One packet through the decoder: Got with the result in *sub (the caller's to convert or free),
// Nothing when the decoder needs more, Failed when it refused the packet (*sub zero-filled
// either way). avcodec_decode_subtitle2 takes a non-const packet but only reads it.
enum class SubtitleDecode { Failed, Nothing, Got };
SubtitleDecode decode_subtitle(AVCodecContext* ctx, const AVPacket* pkt, AVSubtitle* sub);

// Our event for sub, decoded by inst->codec_ctx from a packet with times in time base tb; sub
// is freed (its bitmaps move into the event). A text event's lines are the text fields of the
// decoded lines (parseassfun), markup stripped (StripTags); a line without a text field is left
// out. Times: the start is the packet's pts, else the event's own (sub->pts), else the packet's
// dts; the end the packet's duration, else (pictures, and the text of codecs whose events the
// next one replaces) the next event's start or the decoder's own end, else none of its own.
// False when memory ran out (sub is freed all the same).
bool event_from_subtitle(demux_plugin_s* inst, AVSubtitle* sub, const PacketTimes& times, AVRational tb,
                         TimedEvent* out);

// Appends the event of sub (as above) to out, or, for failed, the refusal of a packet with those
// times. False when memory ran out.
bool push_subtitle_event(demux_plugin_s* inst, AVSubtitle* sub, const PacketTimes& times, AVRational tb,
                         EventQueue* out);
bool push_refused_packet(const PacketTimes& times, AVRational tb, EventQueue* out);

// One packet (its times as given) through inst->codec_ctx: its event appended to out, or the
// refusal of the packet, or nothing when the decoder needs more (*got says which, when not
// null). The queue's slot is reserved first: an event decoded without room to keep it would be
// lost. False when memory ran out.
bool decode_and_push(demux_plugin_s* inst, const AVPacket* pkt, const PacketTimes& times, AVRational tb, EventQueue* out,
                     SubtitleDecode* got = nullptr);

// One cue's text through inst->codec_ctx as a packet with times (in tb): its event appended to
// out, or the refusal of the packet, or nothing when the decoder makes nothing of it (*got
// says which). carrier is the caller's packet, which never owns its data; scratch holds the
// text with FFmpeg's input padding while it is decoded. False when memory ran out.
bool push_cue_text(demux_plugin_s* inst, const std::string& text, const PacketTimes& times, AVRational tb,
                   AVPacket* carrier, std::string* scratch, EventQueue* out, SubtitleDecode* got);

#endif
