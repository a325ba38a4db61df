// SPDX-License-Identifier: LGPL-2.1-or-later
// How far a video stream reorders its pictures, from its sequence parameter set: the depth of the
// presentation-order window (reorder_window.h).
#ifndef QUOBIX_CAPTIONS_SPS_REORDER_H
#define QUOBIX_CAPTIONS_SPS_REORDER_H

#include <cstddef>
#include <cstdint>

namespace captions {

// A stream whose SPS cannot be read gets the largest depth any H.264 or HEVC stream may use:
// its captions come out later, never out of order.
constexpr int kMaxReorderDepth = 16;
// MPEG-2 video holds back at most one reference picture while it shows B pictures; 2 also
// covers the two field pictures of a frame arriving as pictures of their own.
constexpr int kMpeg2ReorderDepth = 2;

// rbsp: an H.264 SPS NAL unit without its header byte, emulation-prevention bytes removed.
// The depth is max_num_reorder_frames of the VUI's bitstream restriction. Without one it is
// what the standard infers (Annex E): 0 for the intra profiles with constraint_set3_flag, else
// MaxDpbFrames of the level and picture size. At most kMaxReorderDepth; -1 for an SPS cut short
// or malformed.
int h264_sps_reorder_depth(const uint8_t* rbsp, size_t size);

// rbsp: an HEVC SPS NAL unit without its two header bytes, emulation-prevention bytes removed.
// The depth is sps_max_num_reorder_pics of the highest sub-layer; at most kMaxReorderDepth; -1
// for an SPS cut short or malformed.
int hevc_sps_reorder_depth(const uint8_t* rbsp, size_t size);

}  // namespace captions

#endif
