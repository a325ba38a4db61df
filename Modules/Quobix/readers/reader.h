// SPDX-License-Identifier: LGPL-2.1-or-later
// Readers: what turns the packets of the selected stream into events. A reader is a table of
// operations; start (and a stream change to a stream the open reader does not serve) walks
// kReaders in order and keeps the first reader whose open accepts the stream, and the pipeline
// then hands it every packet of the stream in reading order. Timing, the read-ahead, sample
// building and seeking work on what any reader yields.
#ifndef QUOBIX_READER_H
#define QUOBIX_READER_H

#include "queues.h"
#include "record.h"

struct AVPacket;
struct AVStream;

enum class ReaderOpen {
    Refused,  // not this reader's stream: nothing acquired. Nothing logged, unless the reader
              // had to read into the stream to decide (it logs why it refuses).
    Opened,   // the reader serves the stream from now on
    Failed,   // this reader's stream, but it could not be set up (logged); start fails. What was
              // acquired stays in the record for destroy.
};

struct Reader {
    const char* name; // for log lines and tests

    // mandatory. Decides on the stream st of inst->format_ctx and sets up what it needs: state
    // of its own in inst->reader.state, or the record's decoder fields.
    ReaderOpen (*open)(demux_plugin_s* inst, const AVStream* st);

    // mandatory. Takes one packet of the stream (its data is only read; the caller unrefs it)
    // and appends to out, in order, what it completed: events with their packet's times, and
    // Decoded::Kind::Failed for a packet it refuses. Appending nothing means it needs more
    // packets. A null pkt says the stream ended: append what is still held, if anything.
    // Returns false when memory ran out (what it could not append is lost).
    bool (*decode)(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out);

    // optional. Writes the stream's announcement (four-character code, sample kind) into
    // inst->stream_info; start calls it once the stream is settled, just before priming.
    void (*announce)(demux_plugin_s* inst, const AVStream* st);

    // optional. Forgets whatever it was assembling, so that nothing from before a seek or a
    // stream change comes out after it. Called before the first packet at the new position.
    void (*flush)(demux_plugin_s* inst);

    // optional. Releases inst->reader.state and nulls it; destroy's step for the reader.
    void (*close)(demux_plugin_s* inst);

    // optional. True when the reader, as open, serves stream st of the same source too (a
    // stream of the same codec): a stream change to st then keeps it, decoder and all. Absent:
    // every stream change opens the new stream's reader afresh.
    bool (*serves_too)(const demux_plugin_s* inst, const AVStream* st);
};

// Every reader, in the order start tries them, ending with null.
extern const Reader* const kReaders[];

// FFmpeg's decoder for the stream's codec, with the packet conversion of plain-text streams in
// front (reader_ffmpeg.cpp).
extern const Reader kFfmpegReader;

// Captions inside H.264, HEVC and MPEG-2 video streams (reader_captions.cpp): the service
// inst->caption_service names (stream_ids.h), CC1-CC4 or a CEA-708 service 1-6.
extern const Reader kVideoCaptionsReader;

// The caption services video stream st carries in its first 10 s (bits 1 << n for service n of
// stream_ids.h), read from where the source stands; the packets read are released. 0 for a
// stream of a codec that carries no captions.
uint32_t video_caption_services(demux_plugin_s* inst, const AVStream* st);

// The TTML and WebVTT tracks of MP4 that FFmpeg passes on as data streams (reader_stpp.cpp,
// reader_wvtt.cpp).
extern const Reader kStppReader;
extern const Reader kWvttReader;
// Matroska's WebVTT tracks (S_TEXT/WEBVTT), which FFmpeg 5.1 knows by no codec (reader_wvtt.cpp).
// Tried before FFmpeg's reader, which fails on a subtitle stream it has no decoder for.
extern const Reader kMatroskaWebVttReader;

// Picks the reader for st: the first of kReaders that does not refuse it. Returns its answer;
// on Opened the reader is in inst->reader. Refused by all: Refused.
ReaderOpen open_reader(demux_plugin_s* inst, const AVStream* st);

// The slot operations for the chosen reader; each does nothing when no reader was chosen.
bool reader_decode(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out);
void reader_announce(demux_plugin_s* inst, const AVStream* st);
void reader_flush(demux_plugin_s* inst);
void reader_close(demux_plugin_s* inst);
bool reader_serves_too(const demux_plugin_s* inst, const AVStream* st);

// Frees the decoder context of the record (its private extradata copy first); destroy's step.
void release_decoder(demux_plugin_s* inst);

// Everything the chosen reader acquired for its stream: its state, the decoder and the text
// conversion; the slot is empty afterwards, as before start chose a reader.
void release_reader(demux_plugin_s* inst);

#endif
