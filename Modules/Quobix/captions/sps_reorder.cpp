// SPDX-License-Identifier: LGPL-2.1-or-later
// Sequence parameter sets of H.264 and HEVC, read as far as their reordering limit.
#include "sps_reorder.h"

#include "bit_reader.h"

#include <algorithm>

namespace captions {

namespace {

// Walks an H.264 or HEVC parameter set bit by bit up to its reordering limit and returns a depth
// from 0 to 16, or -1. Most fields matter only for their length: a field's position depends on
// every one before it, so even unused values must be read in order. The helpers advance the
// caller's BitReader by reference. Its overrun flag gathers failures along the way, and the code
// relies on it staying set, testing it only before a result is used or a loop repeats.
int clamp_depth(uint32_t depth) { return depth > static_cast<uint32_t>(kMaxReorderDepth) ? kMaxReorderDepth : static_cast<int>(depth); }

// ---- H.264 ----

bool has_chroma_format_fields(uint32_t profile_idc) {
    switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: return true;
    default: return false;
    }
}

// Once next becomes 0, no further deltas are coded and the loop reads nothing more. A first delta
// of -8 gives (8 - 8 + 256) % 256 = 0, so that list takes up a single delta.
void skip_scaling_list(BitReader& r, int size) {
    // A delta_scale is -128..127 in a valid stream, but a damaged one may carry any 32-bit value.
    int64_t last = 8, next = 8;
    for (int j = 0; j < size && !r.overrun; ++j) {
        if (next != 0) next = (last + read_se(r) + 256) % 256;
        if (next != 0) last = next;
    }
}

void skip_hrd_parameters(BitReader& r) {
    const uint32_t cpb_count = read_ue(r) + 1;
    // The standard allows at most 32 entries. Setting overrun reports the bad count through the
    // same path as a truncated set, so the caller returns -1.
    if (cpb_count > 32) {
        r.overrun = true;
        return;
    }
    skip_bits(r, 8);  // bit_rate_scale, cpb_size_scale
    for (uint32_t i = 0; i < cpb_count; ++i) {
        read_ue(r);
        read_ue(r);
        skip_bits(r, 1);
    }
    skip_bits(r, 20);  // four delay and offset lengths
}

// MaxDpbMbs by level_idc (H.264 Table A-1); 0 for a level the table does not know. Level 1b
// sent as 11 with constraint_set3_flag reads as level 1.1 here: a larger DPB, so a deeper
// window, which is safe.
uint32_t max_dpb_mbs(uint32_t level_idc) {
    switch (level_idc) {
    case 9: case 10: return 396;
    case 11: return 900;
    case 12: case 13: case 20: return 2376;
    case 21: return 4752;
    case 22: case 30: return 8100;
    case 31: return 18000;
    case 32: return 20480;
    case 40: case 41: return 32768;
    case 42: return 34816;
    case 50: return 110400;
    case 51: case 52: return 184320;
    case 60: case 61: case 62: return 696320;
    default: return 0;
    }
}

// These profiles also permit reordered pictures; the caller additionally requires
// constraint_set3_flag (0x10) before inferring a depth of 0.
bool is_intra_profile(uint32_t profile_idc) {
    return profile_idc == 44 || profile_idc == 86 || profile_idc == 100 || profile_idc == 110 ||
           profile_idc == 122 || profile_idc == 244;
}

// ---- HEVC ----

void skip_profile_tier_level(BitReader& r, uint32_t max_sub_layers_minus1) {
    skip_bits(r, 88 + 8);  // general profile (2+1+5+32+4+43+1 bits) and general_level_idc
    // All presence flags come before the first sub-layer's data, so they are kept for the second
    // loop. The caller's limit of 6 keeps the indexes inside these arrays.
    bool profile_present[8] = {}, level_present[8] = {};
    for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        profile_present[i] = read_bits(r, 1) != 0;
        level_present[i] = read_bits(r, 1) != 0;
    }
    // The flag pairs are padded to eight entries: with 2 sub-layers signalled, 4 flag bits are
    // followed by 12 reserved ones.
    if (max_sub_layers_minus1 > 0) skip_bits(r, 2 * (8 - max_sub_layers_minus1));
    for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
        if (profile_present[i]) skip_bits(r, 88);
        if (level_present[i]) skip_bits(r, 8);
    }
}

}  // namespace

int h264_sps_reorder_depth(const uint8_t* rbsp, size_t size) {
    BitReader r = bit_reader(rbsp, size);
    const uint32_t profile_idc = read_bits(r, 8);
    const uint32_t constraints = read_bits(r, 8);
    const uint32_t level_idc = read_bits(r, 8);
    read_ue(r);  // seq_parameter_set_id
    if (has_chroma_format_fields(profile_idc)) {
        const uint32_t chroma_format_idc = read_ue(r);
        if (chroma_format_idc == 3) skip_bits(r, 1);
        read_ue(r);  // bit depths
        read_ue(r);
        skip_bits(r, 1);
        if (read_bits(r, 1)) {  // seq_scaling_matrix_present_flag
            // Chroma format 3 (4:4:4) has six 8x8 lists instead of two; the first six lists are
            // always 4x4, with 16 entries.
            const int lists = chroma_format_idc != 3 ? 8 : 12;
            for (int i = 0; i < lists && !r.overrun; ++i)
                if (read_bits(r, 1)) skip_scaling_list(r, i < 6 ? 16 : 64);
        }
    }
    read_ue(r);  // log2_max_frame_num_minus4
    // Type 2 has no fields of its own, so it needs no branch.
    const uint32_t poc_type = read_ue(r);
    if (poc_type == 0) {
        read_ue(r);
    } else if (poc_type == 1) {
        skip_bits(r, 1);
        read_se(r);
        read_se(r);
        const uint32_t cycle = read_ue(r);
        if (cycle > 255) return -1;
        for (uint32_t i = 0; i < cycle && !r.overrun; ++i) read_se(r);
    }
    read_ue(r);  // max_num_ref_frames
    skip_bits(r, 1);
    const uint32_t width_mbs = read_ue(r) + 1;
    const uint32_t height_map_units = read_ue(r) + 1;
    const bool frame_mbs_only = read_bits(r, 1) != 0;
    if (!frame_mbs_only) skip_bits(r, 1);
    skip_bits(r, 1);  // direct_8x8_inference_flag
    if (read_bits(r, 1)) {  // frame cropping
        for (int i = 0; i < 4; ++i) read_ue(r);
    }
    // The inferred depth below rests on the profile, level and size, so a set that ended before
    // them is rejected here.
    if (r.overrun) return -1;

    const bool intra_only = is_intra_profile(profile_idc) && (constraints & 0x10);
    // Without frame_mbs_only the height counts field units, hence the doubling. For 120 by 68
    // macroblocks at level 40, 32768 / 8160 gives a depth of 4.
    const uint64_t frame_mbs = uint64_t{width_mbs} * height_map_units * (frame_mbs_only ? 1 : 2);
    const uint64_t dpb_mbs = max_dpb_mbs(level_idc);
    const int inferred = intra_only ? 0
                         : dpb_mbs == 0 || frame_mbs == 0 ? kMaxReorderDepth
                                                          : clamp_depth(static_cast<uint32_t>(std::min<uint64_t>(dpb_mbs / frame_mbs, 16)));
    // The overrun test keeps a flag read past the end from passing as an absent VUI.
    if (!read_bits(r, 1)) return r.overrun ? -1 : inferred;  // no VUI
    if (read_bits(r, 1) && read_bits(r, 8) == 255) skip_bits(r, 32);  // aspect ratio, extended SAR
    if (read_bits(r, 1)) skip_bits(r, 1);                            // overscan
    if (read_bits(r, 1)) {                                           // video signal type
        skip_bits(r, 4);
        if (read_bits(r, 1)) skip_bits(r, 24);
    }
    if (read_bits(r, 1)) {  // chroma location
        read_ue(r);
        read_ue(r);
    }
    // Two 32-bit values and one flag.
    if (read_bits(r, 1)) skip_bits(r, 65);  // timing info
    const bool nal_hrd = read_bits(r, 1) != 0;
    if (nal_hrd) skip_hrd_parameters(r);
    const bool vcl_hrd = read_bits(r, 1) != 0;
    if (vcl_hrd) skip_hrd_parameters(r);
    // low_delay_hrd_flag is coded once, when either HRD is present.
    if (nal_hrd || vcl_hrd) skip_bits(r, 1);
    skip_bits(r, 1);  // pic_struct_present_flag
    if (r.overrun) return -1;
    if (!read_bits(r, 1)) return r.overrun ? -1 : inferred;  // no bitstream restriction
    skip_bits(r, 1);
    for (int i = 0; i < 4; ++i) read_ue(r);
    const uint32_t max_num_reorder_frames = read_ue(r);
    // Read although its value is unused, so that a set cut off here still yields -1.
    read_ue(r);  // max_dec_frame_buffering
    return r.overrun ? -1 : clamp_depth(max_num_reorder_frames);
}

int hevc_sps_reorder_depth(const uint8_t* rbsp, size_t size) {
    BitReader r = bit_reader(rbsp, size);
    skip_bits(r, 4);  // sps_video_parameter_set_id
    const uint32_t max_sub_layers_minus1 = read_bits(r, 3);
    // The three bits can hold 7, which the standard does not allow.
    if (max_sub_layers_minus1 > 6) return -1;
    skip_bits(r, 1);  // temporal_id_nesting
    skip_profile_tier_level(r, max_sub_layers_minus1);
    read_ue(r);  // sps_seq_parameter_set_id
    if (read_ue(r) == 3) skip_bits(r, 1);  // chroma_format_idc, separate_colour_plane_flag
    read_ue(r);  // width
    read_ue(r);  // height
    if (read_bits(r, 1)) {  // conformance window
        for (int i = 0; i < 4; ++i) read_ue(r);
    }
    read_ue(r);  // bit depths
    read_ue(r);
    read_ue(r);  // log2_max_pic_order_cnt_lsb_minus4
    const bool all_sub_layers = read_bits(r, 1) != 0;  // sps_sub_layer_ordering_info_present_flag
    uint32_t reorder = 0;
    // With the flag clear, only the highest sub-layer's triplet is coded and the loop runs once.
    // With it set, each sub-layer has one and the last overwrites the rest: for
    // max_sub_layers_minus1 = 2, three are read and the third counts.
    for (uint32_t i = all_sub_layers ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1; ++i) {
        read_ue(r);  // sps_max_dec_pic_buffering_minus1
        reorder = read_ue(r);
        read_ue(r);  // sps_max_latency_increase_plus1
    }
    return r.overrun ? -1 : clamp_depth(reorder);
}

}  // namespace captions
