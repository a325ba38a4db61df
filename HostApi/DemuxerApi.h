// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's side of the subtitle-source plug-in interface.
//
// Everything here is a plain, C-compatible record whose layout the host relies on. The host
// loads the plug-in, resolves the unmangled symbol ExportDemuxerAPIs, calls it once to fill a
// DemuxerApiTable and then drives every instance through that table:
//
//   create -> add_select_stream -> start -> get_sample (the primed first sample)
//          -> (detect -> get_sample)*, seeks at any point (each followed by a get_sample)
//          -> destroy
//
// Call order. start opens the source and primes the first sample: fetch it once before the
// first detect, or it is never seen. A seek primes the sample at its target the same way.
// Calls out of order (detect, seek or changeselect_stream on an instance whose start failed
// or never ran, a fetch before any sample) return failure; they do not crash.
//
// Stream ids. A stream id is DEMUXER_STREAM_ID_MARK | index. Below the source's stream count
// (N, as libavformat counts them) the index is the stream's own (AVStream::index): 0 for a
// stand-alone subtitle file, which has one stream; for a video stream, its CC1 captions. The
// other caption services of each video stream follow the container's streams, nine per video
// stream, whatever the file turns out to carry:
//
//   index = N + 9 * k + j    k: the video stream's place among the source's video streams
//                            (0 for the first, counting every video stream); j: 0 CC2, 1 CC3,
//                            2 CC4, 3-8 CEA-708 services 1-6
//
// A service whose index would not fit the 14 bits has no id. ListDemuxerStreams (below) lists
// the ids a source serves. The fetches take the id that was selected, also after a change.
//
// Threads. Instances are independent: each may run on a thread of its own, at the same time
// as others, and instances may be created and destroyed on any thread. One instance must not
// be called from two threads at once. (The project's soak suite runs eight threads of their
// own instances under ThreadSanitizer.)
//
// Text. A text sample is UTF-8, every line followed by the two bytes '\\' 'n' (not a line
// feed); ASS override blocks ({\an8}, {\i1}, ...) and ASS's \N pass through as the source has
// them, for the host to render or drop.
//
// All times are signed 64-bit counts of 100-ns ticks (10,000,000 per second); sample durations
// are signed 32-bit 100-ns ticks. Results are 1 for success and -1 for failure unless an
// operation says otherwise. Wide strings are NUL-terminated 32-bit wchar_t (UTF-32).
//
// Layouts are fixed: members may only be added where a record has reserved bytes.
#ifndef QUOBIX_HOSTAPI_DEMUXERAPI_H
#define QUOBIX_HOSTAPI_DEMUXERAPI_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sample kinds, as they stand in MEDIA_FRAME::kind and StreamInfo::sample_kind.
enum {
    kSampleKindPicture = 4, // Y, U, V, A planes back to back, YUVA 4:2:0, full-size alpha
    kSampleKindText = 5     // UTF-8, every line followed by the two bytes '\\' 'n'
};

// One subtitle sample (136 bytes). The plug-in keeps its current sample in one of these.
//
// Picture sample: data[0..3] are the Y, U, V and A planes, linesize[] the Y, U and V line
// sizes (the alpha plane has the Y line size). Text sample: data[0] is the UTF-8 text and the
// 32-bit text_size at byte 24 (overlaying data[1]) its length without the terminating zero.
typedef struct MEDIA_FRAME {
    int32_t kind;             // 0: kSampleKindPicture or kSampleKindText
    int32_t kind_aux;         // 4: 1 for pictures, 0 for text
    int32_t plane_count_aux;  // 8: 2 for pictures, untouched for text
    uint8_t reserved12[4];    // 12
    union {
        uint8_t* data[4];     // 16: Y, U, V, A (pictures); data[0] = text bytes (text)
        struct {
            uint8_t* text;    // 16: same as data[0]
            int32_t text_size; // 24: byte length of the text, terminator not counted
        };
    };
    uint8_t reserved48[8];    // 48
    int32_t width;            // 56
    int32_t height;           // 60
    int32_t copy_linesize_y;  // 64: Y line size used by the copying delivery (never set: 0)
    int32_t copy_linesize_c;  // 68: chroma line size used by the copying delivery (never set: 0)
    int32_t display_width;    // 72
    int32_t display_height;   // 76
    int32_t linesize[3];      // 80: Y, U, V line sizes
    uint8_t reserved92[20];   // 92
    int64_t timestamp;        // 112: start time, 100-ns ticks
    int64_t timestamp_copy;   // 120: the same start time
    int32_t duration;         // 128: 100-ns ticks
    uint8_t reserved132[4];   // 132
} MEDIA_FRAME;

// The stream description the host reads in place (1320 bytes), inside the instance.
typedef struct StreamInfo {
    int32_t sample_kind;        // 0: 4 picture, 5 text, 0 until known
    uint8_t reserved4[8];       // 4
    uint32_t fourcc;            // 12: four ASCII characters in reading order ("text" = 0x74786574)
    uint8_t reserved16[1048];   // 16
    int32_t picture_width;      // 1064: width of the latest picture sample
    int32_t picture_height;     // 1068: height of the latest picture sample
    uint8_t reserved1072[248];  // 1072
} StreamInfo;

// The host's creation parameters. The plug-in reads only the user's character set.
typedef struct tag_DecoderParamSetting {
    uint8_t host_reserved[32];
    const wchar_t* charenc;     // 32: character-set name for text subtitles; null or "" = none
} tag_DecoderParamSetting;

// Host types that the plug-in receives and never reads.
typedef struct tag_SSourceAdvSetting tag_SSourceAdvSetting;
typedef int32_t tag_ESourceSeekType;

// The instance handle: the address of the plug-in's instance record, opaque to the host.
typedef void* DemuxHandle;

typedef int32_t (*demuxer_introduce_fn)(void);
// path must not be null; param may be. Returns the new handle, or null.
typedef DemuxHandle (*demuxer_create_fn)(const wchar_t* path, const tag_DecoderParamSetting* param);
typedef int32_t (*reset_source_fn)(DemuxHandle h, const wchar_t* ignored, uint32_t ignored2);
typedef int32_t (*demuxer_create_sourceinfo_fn)(DemuxHandle h);
typedef int32_t (*demuxer_create_metadata_fn)(DemuxHandle h);
// Decodes the next sample. 1: a new sample; 0: an empty picture event (nothing to show); -1: the
// end of the stream, or failure (fetches then refuse until a seek succeeds).
// *size_out receives the size of buffer the new sample asks for: for text the smaller of its
// length + 512 and the size of the plug-in's own sample buffer (never less than text_size); for
// a picture width x height x 2.5 + 512. unused is neither read nor written.
typedef int32_t (*demuxer_detect_next_sample_fn)(DemuxHandle h, uint32_t* unused, uint32_t* size_out);
// Copies the current sample into the host's record. Text: text_size bytes into the buffer the
// host set at frame->data[0], which must hold at least text_size bytes (the *size_out of the
// detection is enough); no terminating zero is written. Pictures: kind, dimensions and times
// only, no plane bytes: take pictures with demuxer_get_sample_for_mpdec_fn.
typedef int32_t (*demuxer_get_sample_fn)(DemuxHandle h, MEDIA_FRAME* frame, uint32_t stream_id);
// Stream ids as the host passes them: bits 15..14 are 1,0 (the mark); the low 14 bits are the
// stream index (see Stream ids above).
#define DEMUXER_STREAM_ID_MARK 0x8000u
#define DEMUXER_STREAM_ID_MARK_BITS 0xC000u
#define DEMUXER_STREAM_INDEX_BITS 0x3FFFu

// Selects the subtitle stream by its id (DEMUXER_STREAM_ID_MARK | index).
typedef int32_t (*demuxer_add_select_stream_fn)(DemuxHandle h, uint32_t stream_id, int8_t ignored);
// Repositions; returns the new sample's start time in 100-ns ticks, or -1.
typedef int64_t (*demuxer_seek_fn)(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType type,
                                   uint32_t ignored);
typedef int32_t (*demuxer_get_dynamic_seekcap_fn)(DemuxHandle h);
typedef int32_t (*demuxer_start_fn)(DemuxHandle h);
// The instance's StreamInfo; valid from creation to destruction.
typedef StreamInfo* (*getstreaminfo_fn)(DemuxHandle h, uint32_t ignored);
typedef int32_t (*demuxer_adv_setting_fn)(DemuxHandle h, tag_SSourceAdvSetting* ignored);
// Changes to the stream or caption service at stream_index (an index, without the mark: see
// Stream ids); -1 when the source has no such index or no reader serves it (the stream selected
// goes on). Before start the index is only stored.
typedef int32_t (*demuxer_changeselect_stream_fn)(DemuxHandle h, uint32_t ignored, uint32_t stream_index);
// Accepts null.
typedef void (*demuxer_destroy_fn)(DemuxHandle h);
// Hands out the instance's own current sample; it stays valid until the next detection
// (a seek runs one) or destruction, and the host must not free it. A text sample's bytes are
// followed by a zero byte there (not counted in text_size).
typedef int32_t (*demuxer_get_sample_for_mpdec_fn)(DemuxHandle h, MEDIA_FRAME** frame, uint32_t stream_id);

// The plug-in's 16 operations (128 bytes), filled by ExportDemuxerAPIs.
typedef struct DemuxerApiTable {
    demuxer_introduce_fn demuxer_introduce_api;                         // slot 0
    demuxer_create_fn demuxer_create_api;                               // slot 1
    reset_source_fn reset_source;                                       // slot 2
    demuxer_create_sourceinfo_fn demuxer_create_sourceinfo_api;         // slot 3
    demuxer_create_metadata_fn demuxer_create_metadata_api;             // slot 4
    demuxer_detect_next_sample_fn demuxer_detect_next_sample_api;       // slot 5
    demuxer_get_sample_fn demuxer_get_sample_api;                       // slot 6
    demuxer_add_select_stream_fn demuxer_add_select_stream_api;         // slot 7
    demuxer_seek_fn demuxer_seek_api;                                   // slot 8
    demuxer_get_dynamic_seekcap_fn demuxer_get_dynamic_seekcap_api;     // slot 9
    demuxer_start_fn demuxer_start_api;                                 // slot 10
    getstreaminfo_fn getstreaminfo_api;                                 // slot 11
    demuxer_adv_setting_fn demuxer_adv_setting_api;                     // slot 12
    demuxer_changeselect_stream_fn demuxer_changeselect_stream_api;     // slot 13
    demuxer_destroy_fn demuxer_destroy_api;                             // slot 14
    demuxer_get_sample_for_mpdec_fn demuxer_get_sample_api_for_mpdec;   // slot 15
} DemuxerApiTable;

// The plug-in's one entry point. Fills all 16 slots and returns 1.
typedef int32_t (*ExportDemuxerAPIs_fn)(DemuxerApiTable* table);

// ---- What a source serves: ListDemuxerStreams (resolved by that name, beside the entry point)
// The version a host passes; a plug-in that does not know it refuses the call. A later version
// may add entry members at the end of reserved bytes only.
#define DEMUXER_STREAM_LIST_VERSION 1u

// One stream id the plug-in serves (128 bytes). Strings are UTF-8 and NUL-terminated.
typedef struct DemuxerStreamEntry {
    uint32_t stream_id;       // 0: DEMUXER_STREAM_ID_MARK | index, what add_select_stream takes
    int32_t sample_kind;      // 4: kSampleKindText or kSampleKindPicture
    uint32_t fourcc;          // 8: the code start announces in StreamInfo::fourcc ("c608", "c708", ...)
    char language[12];        // 12: the stream's language tag as the container has it ("deu");
                              //     "" for none or "und" (caption services: none)
    char label[104];          // 24: a short name for a menu: "CC3", "708 service 1", the track's
                              //     title, else the codec's name ("subrip", "hdmv_pgs_subtitle")
} DemuxerStreamEntry;

// Lists every stream id the plug-in would serve for the source at path (a wide string, as for
// demuxer_create_api; param as there, may be null): its subtitle streams, and for each video
// stream the caption services present in its first 10 seconds, in increasing index order. The
// source is opened and read as start does (a text file is copied; each video stream's first
// 10 s are read, nothing else), in bounded time, and everything is released before the call
// returns. Writes at most capacity entries (entries may be null when capacity is 0) and
// returns how many there are, which may be more than capacity: call again with more room.
// Returns -1 for another version, a null path or negative capacity, and a source that cannot
// be opened. 0: a source with nothing to serve (a file of audio and video without captions).
typedef int32_t (*ListDemuxerStreams_fn)(uint32_t version, const wchar_t* path, const tag_DecoderParamSetting* param,
                                         DemuxerStreamEntry* entries, int32_t capacity);

#ifdef __cplusplus
} // extern "C"
#endif

#ifdef __cplusplus
#define QUOBIX_HOSTAPI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QUOBIX_HOSTAPI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

QUOBIX_HOSTAPI_ASSERT(sizeof(void*) == 8, "the host interface is 64-bit");
QUOBIX_HOSTAPI_ASSERT(sizeof(wchar_t) == 4, "wide strings are UTF-32");

QUOBIX_HOSTAPI_ASSERT(sizeof(MEDIA_FRAME) == 136, "MEDIA_FRAME size");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, kind) == 0, "MEDIA_FRAME.kind");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, kind_aux) == 4, "MEDIA_FRAME byte 4");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, plane_count_aux) == 8, "MEDIA_FRAME byte 8");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, data) == 16, "MEDIA_FRAME.data");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, text) == 16, "MEDIA_FRAME text bytes");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, text_size) == 24, "MEDIA_FRAME.text_size");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, width) == 56, "MEDIA_FRAME.width");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, height) == 60, "MEDIA_FRAME.height");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, copy_linesize_y) == 64, "MEDIA_FRAME byte 64");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, copy_linesize_c) == 68, "MEDIA_FRAME byte 68");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, display_width) == 72, "MEDIA_FRAME byte 72");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, display_height) == 76, "MEDIA_FRAME byte 76");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, linesize) == 80, "MEDIA_FRAME.linesize");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, timestamp) == 112, "MEDIA_FRAME.timestamp");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, timestamp_copy) == 120, "MEDIA_FRAME byte 120");
QUOBIX_HOSTAPI_ASSERT(offsetof(MEDIA_FRAME, duration) == 128, "MEDIA_FRAME.duration");

QUOBIX_HOSTAPI_ASSERT(sizeof(StreamInfo) == 1320, "StreamInfo size");
QUOBIX_HOSTAPI_ASSERT(offsetof(StreamInfo, sample_kind) == 0, "StreamInfo sample kind");
QUOBIX_HOSTAPI_ASSERT(offsetof(StreamInfo, fourcc) == 12, "StreamInfo fourcc");
QUOBIX_HOSTAPI_ASSERT(offsetof(StreamInfo, picture_width) == 1064, "StreamInfo width");
QUOBIX_HOSTAPI_ASSERT(offsetof(StreamInfo, picture_height) == 1068, "StreamInfo height");

QUOBIX_HOSTAPI_ASSERT(offsetof(tag_DecoderParamSetting, charenc) == 32, "charset pointer at byte 32");

QUOBIX_HOSTAPI_ASSERT(sizeof(DemuxerStreamEntry) == 128, "DemuxerStreamEntry size");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerStreamEntry, sample_kind) == 4, "DemuxerStreamEntry.sample_kind");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerStreamEntry, fourcc) == 8, "DemuxerStreamEntry.fourcc");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerStreamEntry, language) == 12, "DemuxerStreamEntry.language");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerStreamEntry, label) == 24, "DemuxerStreamEntry.label");

QUOBIX_HOSTAPI_ASSERT(sizeof(DemuxerApiTable) == 128, "16 slots of 8 bytes");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_introduce_api) == 0, "slot 0");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_create_api) == 8, "slot 1");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, reset_source) == 16, "slot 2");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_create_sourceinfo_api) == 24, "slot 3");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_create_metadata_api) == 32, "slot 4");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_detect_next_sample_api) == 40, "slot 5");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_get_sample_api) == 48, "slot 6");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_add_select_stream_api) == 56, "slot 7");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_seek_api) == 64, "slot 8");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_get_dynamic_seekcap_api) == 72, "slot 9");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_start_api) == 80, "slot 10");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, getstreaminfo_api) == 88, "slot 11");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_adv_setting_api) == 96, "slot 12");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_changeselect_stream_api) == 104, "slot 13");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_destroy_api) == 112, "slot 14");
QUOBIX_HOSTAPI_ASSERT(offsetof(DemuxerApiTable, demuxer_get_sample_api_for_mpdec) == 120, "slot 15");

#endif
