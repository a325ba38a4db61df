// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's EIA-608 decoder (ccaption_dec) as the captions reader drives it for captions inside
// video. (EIA-608 streams of their own, QuickTime 'c608' tracks and SCC files, go pair by pair
// to our own CEA-608 screen instead: reader_cc608_stream.cpp.)
//
// In its default (buffered) mode the decoder hands each caption over when the next screen change
// arrives, so the packet that completes an event is the caption's end; the event carries its
// own start (AVSubtitle.pts, AV_TIME_BASE) and length (end_display_time, ms). The caption still
// showing when the stream ends comes out only when the decoder is drained with an empty packet.
#ifndef QUOBIX_CC608_DECODER_H
#define QUOBIX_CC608_DECODER_H

#include "queues.h"
#include "record.h"

extern "C" {
#include <libavutil/rational.h>
}

// Opens ccaption_dec into inst->codec_ctx for packets of cc_data triplets stamped in time base
// tb, reading the first field only: its automatic choice locks onto whatever field the very
// first triplet has. False (logged) when it cannot be opened; what was allocated stays in the
// record for destroy.
bool open_cc608_decoder(demux_plugin_s* inst, AVRational tb);

// One packet of cc_data triplets (times in tb) through the decoder in inst->codec_ctx: the
// caption it completes, if any, appended to out with the caption's own start and length in
// place of the packet's times. earliest is the earliest time (tb) the decoder was given since it was opened or flushed, this
// packet's included (AV_NOPTS_VALUE: none): a caption it times before that, at a time it could
// not know (its clock starts at 0), starts there. False when memory ran out (the decoder
// refuses a packet for nothing else).
bool feed_cc608_decoder(demux_plugin_s* inst, const AVPacket* pkt, AVRational tb, int64_t earliest, EventQueue* out);

// Drains the decoder: appends the caption still showing, if any (timed as above but shown until
// stream_end, the end of the last packet fed in tb, or without a length when that is unknown
// or no later than its start). False when memory ran out.
// Call once per stream end: the decoder hands the same caption over at every drain.
bool drain_cc608_decoder(demux_plugin_s* inst, int64_t stream_end, AVRational tb, int64_t earliest, EventQueue* out);

// earliest as above, after a packet at time t (tb) was given to the decoder.
inline int64_t cc608_earliest(int64_t earliest, int64_t t) {
    if (t == AV_NOPTS_VALUE) return earliest;
    return earliest == AV_NOPTS_VALUE || t < earliest ? t : earliest;
}

#endif
