// SPDX-License-Identifier: LGPL-2.1-or-later
// The instance record. Its address is the handle the host holds; the host reads only the
// embedded StreamInfo block. The record is plain on purpose: creation zero-fills it and
// destroy releases each owned pointer in a fixed order, testing for presence first.
#ifndef QUOBIX_RECORD_H
#define QUOBIX_RECORD_H

#include "HostApi/DemuxerApi.h"
#include "Common/strconv.h"
#include "queues.h"

#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;
struct AVPacket;
struct FormatTraits;
struct Reader;

constexpr int kPathChars = static_cast<int>(kPathBufferChars);        // path fields, in wchar_t
constexpr int kCharencBytes = 1024;                                  // charenc, terminator included
constexpr int kNarrowScratch = static_cast<int>(kNarrowScratchBytes); // WideToUTF8 scratch buffers

constexpr int64_t kNoPendingSeek = -1;

// The largest picture the plug-in composes or lets a decoder allocate: no subtitle canvas comes
// near 8192 x 8192, and a few bytes of stream can ask for far more.
constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

constexpr int32_t kTextAsRead = 0;       // no conversion: picture streams, mov_text, EIA-608, our copies
constexpr int32_t kTextUtf8Checked = 1;  // UTF-8: only packets with invalid sequences are repaired
constexpr int32_t kTextConverted = 2;    // every packet converted from charenc

// How the packets of a muxed plain-text stream are turned into UTF-8 before decoding. Filled by
// open_text_conversion and released by release_text_conversion (charset.h).
struct TextConversion {
    int32_t mode;      // kTextAsRead, kTextUtf8Checked or kTextConverted
    void* converter;   // owned SetConverter (new); charenc to UTF-8, for kTextConverted only
    char* buf;         // owned (malloc/free); the converted bytes of one packet
    uint64_t buf_size; // capacity of buf in bytes
};

// The palette scaler of the last rectangle composed, kept for the next of the same size. Set up
// by the picture sample code, released by release_picture_scaler (sample.h).
struct PictureScaler {
    SwsContext* context;
};

// The reader start chose for the selected stream (see readers/reader.h), and its private state,
// which the reader's own close releases.
struct ReaderSlot {
    const Reader* reader;
    void* state;
};

// After a seek or a stream change, until a sample that still shows at the target: the detection
// leaves out every sample that ended by then (its end as delivered, after the lengthening).
struct SeekLanding {
    int32_t active;
    int64_t target; // 100-ns ticks, host axis
};

struct demux_plugin_s {
    AVFormatContext* format_ctx;    // owned; the open source; null for a cue list (a document we parse)
    int32_t video_stream_index;     // first video stream, -1 when none
    MEDIA_FRAME* cur_frame;         // owned; the current sample, allocated on first decode
    wchar_t src_path[kPathChars];   // the path opened (the temporary copy's, for text files)
    int32_t sub_stream_index;       // selected stream: the host's index until start, then the
                                    // container stream read (see caption_service)
    uint32_t sub_stream_id;         // the id exactly as the host selected it
    AVCodecContext* codec_ctx;      // owned; the subtitle decoder
    StreamInfo stream_info;         // read by the host in place
    uint8_t* sample_buf;            // owned (malloc/free); the current sample's data
    int32_t eof;                    // 1 once reading the selected stream ran out
    int32_t ass_field_count;        // fields before the text of a decoded event line
    char charenc[kCharencBytes];    // character set of text subtitles; their packets are converted from it
    int32_t has_temp_copy;          // 1 when temp_path names a copy to delete
    int32_t sample_buf_size;        // capacity of sample_buf in bytes
    wchar_t temp_path[kPathChars];  // the temporary UTF-8 copy
    int64_t pending_seek;           // 100-ns target the next detection resolves, or -1
    int32_t start_called;           // 1 once demuxer_start_api has run; a second start is refused
    int32_t serving;                // 1 once start succeeded: the source, reader and stream are there to read
    PictureScaler scaler;           // the picture samples' scaler
    PacketQueue read_ahead;         // packets of the selected stream read before their turn
    EventQueue held_events;         // what the reader made ahead of its turn (ends, several cues)
    int32_t untimed_logged;         // 1 once the selected stream was logged as carrying untimed events
    AVPacket* packet;               // owned; the detection's packet, blank between detections
    int32_t sample_buf_used;        // leading bytes of sample_buf that may be non-zero (the rest is 0)
    TextConversion text_conversion; // the packets of a plain-text stream, converted before decoding
    ReaderSlot reader;              // what turns the selected stream's packets into events
    const FormatTraits* format_traits; // the open source's quirks; null before it is open
    SeekLanding landing;            // what the last seek or stream change leaves out
    char user_charenc[kCharencBytes]; // the set the host named at creation (empty: none), for
                                      // every stream opened after start's settled charenc
    EventLines spare_lines;         // owned; the line buffer of the last text event, for the next
    // Where the event the current sample shows ends (host ticks): past the sample's end for an
    // event longer than a duration holds, which comes as consecutive samples of that content.
    // INT64_MIN after a seek or stream change. cue_size_out: the detection's byte count for it.
    int64_t cue_end;
    uint32_t cue_size_out;
    int32_t caption_service;        // which service of sub_stream_index is served once start has
                                    // resolved the host's index (stream_ids.h): 0, the stream
                                    // itself (a video stream's CC1), or 1-9
};

#endif
