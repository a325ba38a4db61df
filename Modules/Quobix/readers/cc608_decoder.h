// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's EIA-608 decoder (ccaption_dec) as the readers of 608 captions drive it: QuickTime
// 'c608' tracks and SCC files through FFmpeg's reader, captions inside video through ours.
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

// Gives d (an event of the decoder, d->sub filled) the caption's own start and length in time
// base tb, in place of the times of the packet that completed it.
void time_cc608_event(Decoded* d, AVRational tb);

// Drains the decoder: true with the caption still showing, if any, in *d (timed as above but
// shown until stream_end, the end of the last packet fed in tb, or without a length when that
// is unknown or no later than its start).
// Call once per stream end: the decoder hands the same caption over at every drain.
bool drain_cc608_decoder(AVCodecContext* ctx, int64_t stream_end, AVRational tb, Decoded* d);

#endif
