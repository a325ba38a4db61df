// SPDX-License-Identifier: LGPL-2.1-or-later
// The H.264 / HEVC walker over any packet bytes, in every layout: caption SEI, the SPS reorder
// depth and the extradata record parser. The first byte picks codec and layout; the scratch is
// exactly sized, so ASan sees a byte written past it, and the triplet bound must hold.
#include "nal_walk.h"
#include "sps_reorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const captions::NalCodec codec = (data[0] & 1) ? captions::NalCodec::Hevc : captions::NalCodec::H264;
    const int length_size = (data[0] >> 1) % 5;  // 0: Annex B, else 1-4
    const size_t scratch_size = 1 + (data[0] >> 4) * 64;
    std::vector<uint8_t> scratch_bytes(scratch_size);
    captions::NalScratch scratch{scratch_bytes.data(), scratch_bytes.size()};
    const std::vector<uint8_t> packet(data + 1, data + size);  // exactly sized for ASan

    captions::CcTriplets out{};
    const int blocks = captions::extract_nal_captions({codec, length_size}, packet.data(), packet.size(), scratch, out);
    if (blocks < 0 || out.count > captions::kMaxPictureTriplets) std::abort();
    const int depth = captions::nal_reorder_depth({codec, length_size}, packet.data(), packet.size(), scratch);
    if (depth < -1 || depth > captions::kMaxReorderDepth) std::abort();
    const int extradata_depth = captions::extradata_reorder_depth(codec, packet.data(), packet.size(), scratch);
    if (extradata_depth < -1 || extradata_depth > captions::kMaxReorderDepth) std::abort();
    captions::nal_format_from_extradata(codec, packet.data(), packet.size());
    return 0;
}
