// SPDX-License-Identifier: LGPL-2.1-or-later
// Readers: what turns the packets of the selected stream into events (core/event.h). A reader
// is a table of operations; start (and a stream change to a stream the open reader does not
// serve) walks kReaders in order and keeps the first reader whose open accepts the stream, and
// the pipeline then hands it every packet of the stream in reading order. Timing, the
// read-ahead, sample building and seeking work on what any reader yields.
//
// The other kind of source is a document FFmpeg does not open, which we parse ourselves into a
// sorted cue list (cue_list.h): its reader has no packets to read and no FFmpeg context behind
// it, and yields and seeks through its own next and seek.
#ifndef QUOBIX_READER_H
#define QUOBIX_READER_H

#include "queues.h"
#include "record.h"

struct AVDictionary;
struct AVPacket;
struct AVStream;

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

enum class ReaderOpen {
    Refused,  // not this reader's stream: nothing acquired. Nothing logged, unless the reader
              // had to read into the stream to decide (it logs why it refuses).
    Opened,   // the reader serves the stream from now on
    Failed,   // this reader's stream, but it could not be set up (logged); start fails. What was
              // acquired stays in the record for destroy.
};

// What a stream's packets are to the stream setup, before they are decoded.
enum class PacketText {
    Binary,  // no text to convert: pictures, captions, timed-text boxes and documents that
             // name their own set
    Framed,  // text framed in binary records (mov_text, teletext): UTF-8 as it is, untouched
    Plain,   // plain text in the stream's set: settled (the user's, else detected) and converted
};

// A table lists its slots up to its last one set; the optional ones after it stay null.
struct Reader {
    const char* name; // for log lines and tests

    // mandatory. Decides on the stream st of inst->format_ctx and sets up what it needs: state
    // of its own in inst->reader.state, or the record's decoder fields. A cue-list reader gets
    // a null st and opens inst->src_path.
    ReaderOpen (*open)(demux_plugin_s* inst, const AVStream* st);

    // mandatory for a reader of packets. Takes one packet of the stream (its data is only read; the caller unrefs it)
    // and appends to out, in order, what it completed: events with their packet's times, and
    // Decoded::Kind::Failed for a packet it refuses. Appending nothing means it needs more
    // packets. A null pkt says the stream ended: append what is still held, if anything.
    // Returns false when memory ran out (what it could not append is lost).
    bool (*decode)(demux_plugin_s* inst, const AVPacket* pkt, EventQueue* out);

    // optional. Writes the stream's announcement (four-character code, sample kind) into
    // inst->stream_info; start calls it once the stream is settled, just before priming.
    void (*announce)(demux_plugin_s* inst, const AVStream* st) = nullptr;

    // optional. Forgets whatever it was assembling, so that nothing from before a seek or a
    // stream change comes out after it. Called before the first packet at the new position.
    void (*flush)(demux_plugin_s* inst) = nullptr;

    // optional. Releases inst->reader.state and nulls it; destroy's step for the reader.
    void (*close)(demux_plugin_s* inst) = nullptr;

    // optional. True when the reader, as open, serves stream st of the same source too (a
    // stream of the same codec): a stream change to st then keeps it, decoder and all. Absent:
    // every stream change opens the new stream's reader afresh.
    bool (*serves_too)(const demux_plugin_s* inst, const AVStream* st) = nullptr;

    // optional. What the open stream's packets are (absent: Binary).
    PacketText (*packet_text)(const demux_plugin_s* inst) = nullptr;

    // optional, for a reader of a source of its own (a cue list) instead of an FFmpeg stream's
    // packets. next appends what comes next (nothing: the end; false: memory ran out); seek
    // moves it back to the cue still showing at target_ticks, else the first after it.
    bool (*next)(demux_plugin_s* inst, EventQueue* out) = nullptr;
    void (*seek)(demux_plugin_s* inst, int64_t target_ticks) = nullptr;

    // optional. What a reader that assembles what shows at a time from packets well before it
    // (captions) needs for the open stream: a seek lands this far before its target,
    // microseconds, and goes to no pending target; kSeekFromStart (below): it reads the stream
    // again from its start. Absent, or 0: no preroll.
    int64_t (*seek_preroll)(const demux_plugin_s* inst) = nullptr;
};

// The selected stream's time base, for a reader of packets (inst->format_ctx is open).
AVRational selected_time_base(const demux_plugin_s* inst);

// Every reader, in the order start tries them, ending with null.
extern const Reader* const kReaders[];

// FFmpeg's decoder for the stream's codec, with the packet conversion of plain-text streams in
// front (reader_ffmpeg.cpp).
extern const Reader kFfmpegReader;

// Captions inside H.264, HEVC and MPEG-2 video streams: the service inst->caption_service names
// (stream_ids.h), CC1-CC4 or a CEA-708 service 1-6; and EIA-608 streams of their own
// (QuickTime 'c608' tracks, SCC files) (reader_captions.cpp, reader_cc608_stream.cpp).
extern const Reader kVideoCaptionsReader;
extern const Reader kCc608StreamReader;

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
PacketText reader_packet_text(const demux_plugin_s* inst);
// kSeekFromStart: a seek reads the stream again from its start (the events' times come from
// their data, not from the packets'; or what shows depends on everything before it).
constexpr int64_t kSeekFromStart = INT64_MAX;
// The preroll of captions: a seek reads this far before its target, so that the caption showing
// there, loaded and shown before the target, is decoded whole: pop-on captions show for a few
// seconds after some 1-2 s of loading, and a roll-up screen keeps lines for about as long.
constexpr int64_t kCaptionSeekPrerollUs = 10 * 1000000;
int64_t reader_seek_preroll_us(const demux_plugin_s* inst);
// For a reader of its own source: true, after calling its slot. False for a reader of packets.
bool reader_next(demux_plugin_s* inst, EventQueue* out, bool* more);
bool reader_seek(demux_plugin_s* inst, int64_t target_ticks);
void reader_announce(demux_plugin_s* inst, const AVStream* st);
void reader_flush(demux_plugin_s* inst);
void reader_close(demux_plugin_s* inst);
bool reader_serves_too(const demux_plugin_s* inst, const AVStream* st);

// Opens FFmpeg's decoder for st's codec into inst->codec_ctx, with a private copy of the
// extradata and the codec table's options. False (logged) when it cannot be had; what was
// allocated stays in the record for destroy.
bool open_stream_decoder(demux_plugin_s* inst, const AVStream* st);

// Opens FFmpeg's text decoder id into inst->codec_ctx for packets timed in tb, with options
// (may be null: its defaults): the decoder that gives the cues of our own readers the markup of
// a subtitle file's, and the 608 decoder. False (logged) as above.
bool open_text_decoder(demux_plugin_s* inst, AVCodecID id, AVRational tb, AVDictionary** options = nullptr);

// True when the decoder in inst->codec_ctx was opened for what st says of itself too: the same
// codec and the same extradata (an ASS header, a DVB or teletext page), or none for either.
bool decoder_serves_stream(const demux_plugin_s* inst, const AVStream* st);

// Everything the chosen reader acquired for its stream: its state, the decoder and the text
// conversion; the slot is empty afterwards, as before start chose a reader.
void release_reader(demux_plugin_s* inst);

#endif
