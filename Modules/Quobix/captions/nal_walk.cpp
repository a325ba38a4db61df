// SPDX-License-Identifier: LGPL-2.1-or-later
// Walking the NAL units of H.264 and HEVC packets for caption SEI and sequence parameter sets.
#include "nal_walk.h"

#include "sps_reorder.h"

#include <cstring>

namespace captions {

namespace {

constexpr int kH264Sei = 6;
constexpr int kH264Sps = 7;
constexpr int kHevcSps = 33;
constexpr int kHevcPrefixSei = 39;
constexpr int kHevcSuffixSei = 40;
constexpr uint32_t kUserDataRegistered = 4;
constexpr uint8_t kCountryUsa = 0xB5;
constexpr uint16_t kProviderAtsc = 0x0031;
constexpr uint16_t kProviderDirecTv = 0x002F;
constexpr uint8_t kCcDataType = 3;
constexpr size_t kHvccHeaderBytes = 23;  // up to and including numOfArrays

size_t header_bytes(NalCodec codec) { return codec == NalCodec::H264 ? 1 : 2; }

int nal_type(NalCodec codec, uint8_t first) { return codec == NalCodec::H264 ? first & 0x1F : (first >> 1) & 0x3F; }

uint32_t read_be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// The first byte of the next three-byte start code 00 00 01 at or after from, or end.
const uint8_t* find_start_code(const uint8_t* from, const uint8_t* end) {
    const uint8_t* p = from + 2;
    while (p < end) {
        p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
        if (!p) return end;
        if (p[-1] == 0 && p[-2] == 0) return p - 2;
        p += 3;  // p[-1] is 1, not 0: no start code can end before p + 3
    }
    return end;
}

// Calls visit(nal, size) for every NAL unit of the packet, header included.
template <class Visit>
void for_each_nal(const NalFormat& format, const uint8_t* data, size_t size, Visit&& visit) {
    if (!data || size == 0) return;
    const uint8_t* end = data + size;
    if (format.length_size == 0) {
        const uint8_t* code = find_start_code(data, end);
        while (code < end) {
            const uint8_t* nal = code + 3;
            const uint8_t* next = find_start_code(nal, end);
            const uint8_t* nal_end = next;
            while (nal_end > nal && nal_end[-1] == 0) --nal_end;  // the next code's leading zero, trailing_zero_8bits
            if (nal_end > nal) visit(nal, static_cast<size_t>(nal_end - nal));
            code = next;
        }
        return;
    }
    const size_t prefix = static_cast<size_t>(format.length_size);
    const uint8_t* p = data;
    while (static_cast<size_t>(end - p) >= prefix) {
        const size_t length = read_be(p, format.length_size);
        p += prefix;
        // A length past the packet leaves nothing to resynchronise on: the rest is lost.
        if (length > static_cast<size_t>(end - p)) return;
        if (length > 0) visit(p, length);
        p += length;
    }
}

// The RBSP trailing bits: the stop bit 0x80 and nothing but zeros after it.
bool only_trailing_bits(const uint8_t* p, size_t size) {
    if (size == 0 || p[0] != 0x80) return false;
    for (size_t i = 1; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

// One of the 0xFF-extended numbers of an SEI message header; false when the payload ends first.
bool read_sei_number(const uint8_t* p, size_t size, size_t& pos, uint32_t& value) {
    value = 0;
    while (pos < size && p[pos] == 0xFF) {
        value += 255;
        ++pos;
    }
    if (pos >= size) return false;
    value += p[pos++];
    return true;
}

// One user_data_registered_itu_t_t35 payload; true when it held a well-formed cc_data.
bool read_t35_captions(const uint8_t* p, size_t size, CcTriplets& out) {
    if (size < 4 || p[0] != kCountryUsa) return false;
    const uint16_t provider = static_cast<uint16_t>((p[1] << 8) | p[2]);
    if (provider == kProviderAtsc) {
        if (size < 8 || std::memcmp(p + 3, "GA94", 4) != 0 || p[7] != kCcDataType) return false;
        return append_cc_data(p + 8, size - 8, out);
    }
    if (provider == kProviderDirecTv) {
        if (size < 5 || p[3] != kCcDataType) return false;
        return append_cc_data(p + 5, size - 5, out);  // p[4]: user_data_length, not needed
    }
    return false;
}

// The messages of one SEI RBSP. A size past the end makes the rest of the unit unreadable.
int read_sei_captions(const uint8_t* rbsp, size_t size, CcTriplets& out) {
    int blocks = 0;
    size_t pos = 0;
    while (pos < size && !only_trailing_bits(rbsp + pos, size - pos)) {
        uint32_t type = 0, payload = 0;
        if (!read_sei_number(rbsp, size, pos, type) || !read_sei_number(rbsp, size, pos, payload)) break;
        if (payload > size - pos) break;
        if (type == kUserDataRegistered && read_t35_captions(rbsp + pos, payload, out)) ++blocks;
        pos += payload;
    }
    return blocks;
}

// The payload of a NAL unit after its header, unescaped into scratch.
size_t unescape_payload(NalCodec codec, const uint8_t* nal, size_t size, NalScratch& scratch) {
    const size_t header = header_bytes(codec);
    if (size <= header || !scratch.data) return 0;
    return remove_emulation_prevention(nal + header, size - header, scratch.data, scratch.capacity);
}

int sps_depth(NalCodec codec, const uint8_t* nal, size_t size, NalScratch& scratch) {
    const int sps_type = codec == NalCodec::H264 ? kH264Sps : kHevcSps;
    if (size < header_bytes(codec) || nal_type(codec, nal[0]) != sps_type) return -1;
    const size_t n = unescape_payload(codec, nal, size, scratch);
    return codec == NalCodec::H264 ? h264_sps_reorder_depth(scratch.data, n) : hevc_sps_reorder_depth(scratch.data, n);
}

// The SPS units of an avcC or hvcC record, each after a 16-bit length.
int record_reorder_depth(NalCodec codec, const uint8_t* p, size_t size, NalScratch& scratch) {
    const uint8_t* end = p + size;
    int arrays = 1, units = 0;
    const uint8_t* at = nullptr;
    if (codec == NalCodec::H264) {
        if (size < 6) return -1;
        units = p[5] & 0x1F;  // the SPS come first
        at = p + 6;
    } else {
        if (size < kHvccHeaderBytes) return -1;
        arrays = p[22];
        at = p + kHvccHeaderBytes;
    }
    for (int a = 0; a < arrays; ++a) {
        if (codec == NalCodec::Hevc) {
            if (end - at < 3) return -1;
            units = static_cast<int>(read_be(at + 1, 2));
            at += 3;
        }
        for (int u = 0; u < units; ++u) {
            if (end - at < 2) return -1;
            const size_t length = read_be(at, 2);
            at += 2;
            if (length > static_cast<size_t>(end - at)) return -1;
            const int depth = sps_depth(codec, at, length, scratch);
            if (depth >= 0) return depth;
            at += length;
        }
    }
    return -1;
}

}  // namespace

NalFormat nal_format_from_extradata(NalCodec codec, const uint8_t* extradata, size_t size) {
    NalFormat format{codec, 0};
    if (!extradata) return format;
    if (codec == NalCodec::H264 && size >= 7 && extradata[0] == 1) format.length_size = (extradata[4] & 3) + 1;
    // FFmpeg's own test: an hvcC record is anything that does not begin 00 00 00/01.
    if (codec == NalCodec::Hevc && size >= kHvccHeaderBytes &&
        (extradata[0] != 0 || extradata[1] != 0 || extradata[2] > 1))
        format.length_size = (extradata[21] & 3) + 1;
    return format;
}

size_t remove_emulation_prevention(const uint8_t* src, size_t size, uint8_t* dst, size_t capacity) {
    size_t written = 0;
    int zeros = 0;
    for (size_t i = 0; i < size && written < capacity; ++i) {
        const uint8_t b = src[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        dst[written++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return written;
}

int extract_nal_captions(const NalFormat& format, const uint8_t* packet, size_t size, NalScratch& scratch,
                         CcTriplets& out) {
    int blocks = 0;
    for_each_nal(format, packet, size, [&](const uint8_t* nal, size_t n) {
        if (n <= header_bytes(format.codec)) return;
        const int type = nal_type(format.codec, nal[0]);
        const bool sei = format.codec == NalCodec::H264 ? type == kH264Sei
                                                        : type == kHevcPrefixSei || type == kHevcSuffixSei;
        if (!sei) return;
        const size_t rbsp = unescape_payload(format.codec, nal, n, scratch);
        blocks += read_sei_captions(scratch.data, rbsp, out);
    });
    return blocks;
}

int nal_reorder_depth(const NalFormat& format, const uint8_t* packet, size_t size, NalScratch& scratch) {
    int depth = -1;
    for_each_nal(format, packet, size, [&](const uint8_t* nal, size_t n) {
        if (depth < 0) depth = sps_depth(format.codec, nal, n, scratch);
    });
    return depth;
}

int extradata_reorder_depth(NalCodec codec, const uint8_t* extradata, size_t size, NalScratch& scratch) {
    if (!extradata || size == 0) return -1;
    const NalFormat format = nal_format_from_extradata(codec, extradata, size);
    if (format.length_size != 0) return record_reorder_depth(codec, extradata, size, scratch);
    return nal_reorder_depth(format, extradata, size, scratch);
}

}  // namespace captions
