// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample pipeline: reading packets of the selected stream, the pending seek, decoding
// into the current sample, delivery and seeking.
#ifndef QUOBIX_PIPELINE_H
#define QUOBIX_PIPELINE_H

#include "export.h"
#include "record.h"

#include <cstdint>

// A sample of a second or less shows for two seconds (never past the next one): the detection
// lengthens it, and reading on to a seek target and landing before one allow for it.
constexpr int64_t kShortSampleMicros = 1000000;
constexpr int64_t kLengthenedSampleMicros = 2 * kShortSampleMicros;

struct AVPacket;
struct AVFormatContext;

// Reads packets until one of the selected stream: 1 with it in pkt, 0 when reading ended or
// failed. Packets of other streams are released.
QUOBIX_EXPORT int GetSubtileFrame(demux_plugin_s* inst, AVPacket* pkt);

// Reads on to the first packet of the selected stream whose dts is at or after target (stream
// ticks): 1 with it in pkt, 0 when the stream ended first.
QUOBIX_EXPORT int ForwardToSeekTime(demux_plugin_s* inst, int64_t target, AVPacket* pkt);

// Drops everything read or decoded before its turn, the queued packets and the reader's events
// a picture's end was looked for in: a seek, a stream change and destroy start reading afresh.
// free_read_ahead also releases the queues' room: destroy's step.
void drop_read_ahead(demux_plugin_s* inst);
void free_read_ahead(demux_plugin_s* inst);

// Samples up to 20 packets (4 MiB at most) of the selected stream, stores the detected set in
// inst->charenc (name_charset) and rewinds the source with SeekFile. Returns the bytes sampled;
// 0 leaves charenc unchanged.
QUOBIX_EXPORT int DetectTextCharEnc(demux_plugin_s* inst);

// DetectTextCharEnc for start: the packets it read are queued for reading instead of the source
// being rewound, so reading continues exactly as after the rewind.
int detect_charset_keeping_packets(demux_plugin_s* inst);

// The landing of every seek and stream change: moves the selected stream back before
// target_ticks (host axis) as far as the format's traits and the reader's preroll ask, leaving
// the exact target pending where the format seeks by a coarse index, after dropping what was
// read ahead and what the reader assembled. The detections that follow leave out every sample
// that ended by the target, up to the first that shows at it or later.
void land_before(demux_plugin_s* inst, int64_t target_ticks);

// Discard levels. discard_unserved_streams: the selected stream at its read level (video in
// full, subtitles at FFmpeg's default, other kinds keyframes only), every other stream
// AVDISCARD_ALL. read_every_stream: every stream at its read level, as when the source was
// opened; read_stream: stream index too. Both are for one seek whose answer depends on
// streams that are not served; discard_unserved_streams follows it.
void discard_unserved_streams(demux_plugin_s* inst);
void read_every_stream(demux_plugin_s* inst);
void read_stream(demux_plugin_s* inst, int index);

// Rewinds the selected stream to its beginning. The int is ignored.
QUOBIX_EXPORT void SeekFile(demux_plugin_s* inst, int unused);

// Resolves inst->pending_seek (100-ns ticks) and sets it back to -1. The first packet to decode,
// when the resolution found one, waits at the front of the read-ahead. pkt is scratch and comes
// back blank.
void resolve_pending_seek(demux_plugin_s* inst, AVPacket* pkt);

// Where the host's time axis starts in the source, in microseconds: the start_time of a format
// whose clocks start anywhere (MPEG-TS), 0 for every other format. Seeking adds it to targets,
// the detection subtracts it from sample times.
int64_t host_axis_start_us(const demux_plugin_s* inst);

// What a detection came to. The table operation answers 1 for a sample, 0 for an empty
// picture and -1 for the rest; start tells a refused packet from the end of the stream.
enum class Detection { Sample, EmptyPicture, EndOfStream, DecodeFailed, NoMemory };
Detection detect_next_sample(demux_plugin_s* inst, uint32_t* size_out);

// Table operations of the pipeline.
int32_t demuxer_detect_next_sample_api(DemuxHandle h, uint32_t* unused, uint32_t* size_out);
int32_t demuxer_get_sample_api(DemuxHandle h, MEDIA_FRAME* frame, uint32_t stream_id);
int32_t demuxer_get_sample_api_for_mpdec(DemuxHandle h, MEDIA_FRAME** frame, uint32_t stream_id);
int64_t demuxer_seek_api(DemuxHandle h, int64_t target_ticks, tag_ESourceSeekType type,
                         uint32_t ignored);

#endif
