// Feeding the subtitle decoder packets of the selected stream, and keeping what it gave ahead of
// its turn.
#include "charset.h"
#include "decode.h"
#include "pipeline.h"

#include <deque>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

// Kept while the instance reads, empty or not: a short cue looks for its next event every time,
// and allocating the queue anew each time costs more than the rest of the look.
struct EventQueue {
    std::deque<Decoded> items;
    bool read_to_end = false; // a look ahead met the end of the stream; no detection has since
};

namespace {

void release(Decoded& d) {
    if (d.kind == Decoded::Kind::Event) avsubtitle_free(&d.sub);
}

// Reads and decodes packets until the decoder completes something or the stream ends. A packet
// that completes nothing (one segment of a display set, say) is only fed to the decoder.
Decoded decode_from_stream(demux_plugin_s* inst, AVPacket* pkt, bool in_hand) {
    Decoded out;
    for (;;) {
        if (!in_hand && !GetSubtileFrame(inst, pkt)) {
            out.kind = Decoded::Kind::EndOfStream;
            return out;
        }
        in_hand = false;
        out.pts = pkt->pts;
        out.dts = pkt->dts;
        out.duration = pkt->duration;
        int got = 0;
        AVPacket* to_decode = text_packet_for_decoder(inst, pkt);
        const int ret = avcodec_decode_subtitle2(inst->codec_ctx, &out.sub, &got, to_decode);
        av_packet_unref(pkt);
        if (ret < 0) {
            if (got) avsubtitle_free(&out.sub);
            out.sub = AVSubtitle{};
            out.kind = Decoded::Kind::Failed;
            return out;
        }
        if (got) {
            out.kind = Decoded::Kind::Event;
            return out;
        }
    }
}

EventQueue* held_queue(demux_plugin_s* inst) {
    if (!inst->held_events) inst->held_events = new (std::nothrow) EventQueue;
    return inst->held_events;
}

} // namespace

Decoded next_decoded(demux_plugin_s* inst, AVPacket* pkt, bool in_hand) {
    // A packet in hand comes from a pending seek, and seeking dropped whatever was held.
    EventQueue* held = inst->held_events;
    if (!in_hand && held && !held->items.empty()) {
        Decoded d = held->items.front();
        held->items.pop_front();
        return d;
    }
    if (held) held->read_to_end = false; // reading stands where this detection reads on from
    return decode_from_stream(inst, pkt, in_hand);
}

const Decoded* peek_next_event(demux_plugin_s* inst, AVPacket* pkt) {
    EventQueue* held = held_queue(inst);
    if (!held) return nullptr;
    for (const Decoded& d : held->items) {
        if (d.kind == Decoded::Kind::Event) return &d;
    }
    for (;;) {
        // The slot comes first: an event decoded without room to keep it would be lost.
        try {
            held->items.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // References into a deque survive growth at its ends.
        Decoded& slot = held->items.back();
        slot = decode_from_stream(inst, pkt, false);
        switch (slot.kind) {
        case Decoded::Kind::Event:
            return &slot;
        case Decoded::Kind::Failed:
            continue; // reported in its turn; the event may still come
        case Decoded::Kind::EndOfStream:
            // Reading again at the end finds the end again: the detection that gets there
            // reports it then.
            held->items.pop_back();
            held->read_to_end = true;
            return nullptr;
        }
    }
}

void drop_read_ahead(demux_plugin_s* inst) {
    read_ahead_clear(inst);
    held_events_clear(inst);
}

void held_events_clear(demux_plugin_s* inst) {
    if (!inst->held_events) return;
    for (Decoded& d : inst->held_events->items) release(d);
    delete inst->held_events;
    inst->held_events = nullptr;
}

bool read_past_current_sample(const demux_plugin_s* inst) {
    const EventQueue* held = inst->held_events;
    return held && (!held->items.empty() || held->read_to_end);
}

void resume_at_current_sample(demux_plugin_s* inst) {
    AVFormatContext* fmt = inst->format_ctx;
    if (!fmt || !inst->cur_frame) return;
    // The pending target is on the source's own axis, as the pending step reads it.
    const int64_t target_us = inst->cur_frame->timestamp / 10 + host_axis_start_us(fmt);
    const AVRational tb = fmt->streams[inst->sub_stream_index]->time_base;
    const int64_t stream_ts = av_rescale(target_us, tb.den, static_cast<int64_t>(tb.num) * AV_TIME_BASE);
    inst->pending_seek = target_us * 10;
    if (av_seek_frame(fmt, inst->sub_stream_index, stream_ts, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(fmt, inst->sub_stream_index, stream_ts, 0);
    }
}
