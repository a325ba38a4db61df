// SPDX-License-Identifier: LGPL-2.1-or-later
// Caption data and reordering limits in H.264 and HEVC packets, read without decoding.
//
// Packets come in one of two layouts: Annex B (start codes, as MPEG-TS carries them) or
// length-prefixed NAL units (MP4, Matroska), the prefix size given by the avcC / hvcC
// extradata. Caption data rides in SEI NAL units (H.264 type 6, HEVC prefix and suffix SEI 39
// and 40) as user_data_registered_itu_t_t35 messages (payload type 4): country 0xB5, provider
// 0x0031, "GA94", type 3, then cc_data (ATSC A/53); or provider 0x002F (DirecTV), type 3, a
// length byte, then cc_data, as ExoPlayer reads it.
//
// A damaged NAL unit or SEI message costs that unit or message only, and the work per packet is
// one pass over its bytes: no allocation, SEI payloads copied once into the caller's scratch.
#ifndef QUOBIX_CAPTIONS_NAL_WALK_H
#define QUOBIX_CAPTIONS_NAL_WALK_H

#include "cc_data.h"

#include <cstddef>
#include <cstdint>

namespace captions {

enum class NalCodec { H264, Hevc };

struct NalFormat {
    NalCodec codec;
    int length_size;  // bytes of each NAL unit's length prefix (1-4); 0: Annex B start codes
};

// The packet layout the stream's extradata announces: length-prefixed with the size from an
// avcC (first byte 1) or hvcC record (anything but a start code), else Annex B (no
// extradata, or parameter sets after start codes as MPEG-TS streams get them).
NalFormat nal_format_from_extradata(NalCodec codec, const uint8_t* extradata, size_t size);

// Caller-owned room for one NAL unit's payload with its emulation-prevention bytes removed. A
// unit longer than capacity is read as far as fits (the messages beyond are lost); caption SEI
// units are a few hundred bytes at most.
struct NalScratch {
    uint8_t* data;
    size_t capacity;
};
constexpr size_t kNalScratchBytes = 16 * 1024;

// Copies src to dst, dropping every 0x03 that follows two zero bytes, and stops when dst
// (capacity bytes) is full. Returns the bytes written.
size_t remove_emulation_prevention(const uint8_t* src, size_t size, uint8_t* dst, size_t capacity);

// Appends to out the cc_data triplets of every caption SEI message in the packet, in stream
// order. An SEI message whose payload runs exactly to the end of its NAL unit without the
// RBSP trailing bits counts (FFmpeg's H.264 parser drops it). Returns the number of well-formed
// cc_data blocks found (0: the packet carries no caption data).
int extract_nal_captions(const NalFormat& format, const uint8_t* packet, size_t size, NalScratch& scratch,
                         CcTriplets& out);

// The reorder depth (sps_reorder.h) of the first readable SPS in the packet, or -1 if none.
int nal_reorder_depth(const NalFormat& format, const uint8_t* packet, size_t size, NalScratch& scratch);

// The same from the extradata: the SPS of an avcC / hvcC record, or of Annex B parameter sets.
// -1 when the extradata holds no readable SPS.
int extradata_reorder_depth(NalCodec codec, const uint8_t* extradata, size_t size, NalScratch& scratch);

}  // namespace captions

#endif
