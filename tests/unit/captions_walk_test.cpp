// SPDX-License-Identifier: LGPL-2.1-or-later
// Caption data read from the bytes of video packets: NAL unit layouts, SEI messages, MPEG-2
// user data, cc_data blocks and the reordering limit of sequence parameter sets.
#include "cc_data.h"
#include "fixtures/captioned_video.h"
#include "mpeg2_user_data.h"
#include "nal_walk.h"
#include "sps_reorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using captions::NalCodec;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// cc_data with the process flag, em_data, the triplets and the marker byte.
Bytes cc_data(const Bytes& triplets) {
    // The low five bits hold the number of triplets, so two triplets give 0x42. At most 31 fit;
    // more would run into the flag bits.
    return cat({{static_cast<uint8_t>(0x40 | triplets.size() / 3), 0xFF}, triplets, {0xFF}});
}
// Country code, provider code, identifier and type code, then the cc_data. One triplet makes a
// payload of 14 bytes: 8 of prefix, 2 of header, 3 of triplet and the marker.
Bytes ga94(const Bytes& triplets) { return cat({{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03}, cc_data(triplets)}); }
Bytes directv(const Bytes& triplets) {
    // This form has another provider code, no identifier, and a length byte for the cc_data after
    // the type code. One triplet gives a length of 6.
    const Bytes cc = cc_data(triplets);
    return cat({{0xB5, 0x00, 0x2F, 0x03, static_cast<uint8_t>(cc.size())}, cc});
}
// One SEI message: payload type and size (0xFF-extended) and the payload.
Bytes message(size_t type, const Bytes& payload) {
    // A value is written as 0xFF for each full 255, then the rest: 300 becomes FF 2D. An exact 255
    // becomes FF 00, as the closing byte below 0xFF is what ends the number.
    Bytes out;
    for (size_t t = type; ; t -= 255) {
        out.push_back(static_cast<uint8_t>(t >= 255 ? 0xFF : t));
        if (t < 255) break;
    }
    for (size_t s = payload.size(); ; s -= 255) {
        out.push_back(static_cast<uint8_t>(s >= 255 ? 0xFF : s));
        if (s < 255) break;
    }
    return cat({out, payload});
}
// Emulation prevention as an encoder applies it.
Bytes escape(const Bytes& rbsp) { return fixtures::EmulationPrevented(rbsp); }
// The unit type is in the low five bits of H.264's one-byte header; 6 is SEI.
const Bytes kH264SeiHeader = {0x06};
// HEVC has a two-byte header with the type in bits 1 to 6 of the first byte, hence the shift. 39
// is prefix SEI and 40, below, suffix SEI.
const Bytes kHevcPrefixSei = {39 << 1, 0x01};
const Bytes kHevcSuffixSei = {40 << 1, 0x01};
// The stop bit followed by zeros. It sits where the next message type would, so a walker has to
// tell it from a message.
const Bytes kTrailing = {0x80};
const Bytes kStart4 = {0, 0, 0, 1};
const Bytes kStart3 = {0, 0, 1};
const Bytes kH264Aud = {0x09, 0xF0};
// This slice and the HEVC one below are neighbours without captions; the walk has to step over
// them or stop an SEI unit at them.
const Bytes kH264Slice = {0x65, 0x88, 0x84, 0x00, 0x21};
const Bytes kHevcSlice = {0x26, 0x01, 0xAF, 0x09};

// The header is left as it is and the body alone is escaped, so bodies are written in these tests
// in their plain form.
Bytes nal(const Bytes& header, const Bytes& rbsp) { return cat({header, escape(rbsp)}); }
// Writes the length big-endian, as MP4 does: a 20-byte unit with length_size 2 starts with 00 14.
// The value is cut to that many bytes, so with length_size 1 a unit must stay below 256 bytes.
Bytes prefixed(int length_size, const Bytes& unit) {
    Bytes out;
    for (int i = length_size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(unit.size() >> (8 * i)));
    return cat({out, unit});
}

const Bytes kPop = {0xFC, 0x94, 0x20};    // RCL, channel 1
const Bytes kText = {0xFC, 0xC8, 0x45};   // "HE" with parity
const Bytes kPad = {0xFC, 0x80, 0x80};

// Byte strings are compared as text such as "FC 94 20", so a failing case prints something
// readable.
std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

struct NalCase {
    const char* name;
    NalCodec codec;
    int length_size;  // 0: Annex B
    Bytes packet;
    // The triplets of all blocks in the packet, in the order they appear.
    Bytes triplets;
    // Counts accepted cc_data blocks, not triplets. A block with the process flag clear counts as
    // 1 and adds nothing, while one whose cc_count exceeds its payload counts as 0.
    int blocks;
};

std::vector<NalCase> nal_cases() {
    const Bytes sei = nal(kH264SeiHeader, cat({message(4, ga94(kPop)), kTrailing}));
    // Eleven triplets. The overflow case puts them twice into each of three messages, which gives
    // 22 per message and stays within the 31 that cc_count can express.
    const Bytes big_triplets = cat({kPop, kText, kPad, kText, kText, kText, kText, kText, kText, kText, kText});
    // In the "size past the end" case, 04 C8 announces a 200-byte payload where a few bytes
    // remain. The message before it in the same unit is kept, the next unit yields nothing and the
    // last one is read, so 2 blocks come out. In the "cc_count beyond" case, 0x45 announces five
    // triplets where one follows, and the block is refused whole.
    std::vector<NalCase> cases = {
        {"one caption SEI between AUD and slice", NalCodec::H264, 0,
         cat({kStart4, kH264Aud, kStart4, sei, kStart3, kH264Slice}), kPop, 1},
        {"bytes before the first start code are not a unit", NalCodec::H264, 0,
         cat({{0x06, 0x04}, kStart3, sei, {0, 0}, kStart3, kH264Slice}), kPop, 1},
        {"captions after an unregistered user data message", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(5, Bytes(20, 0x11)), message(4, ga94(kText)), kTrailing}))}),
         kText, 1},
        {"two caption messages in one unit, and a second unit", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, ga94(kPop)), message(4, ga94(kText)), kTrailing})), kStart3,
              nal(kH264SeiHeader, cat({message(4, ga94(kPad)), kTrailing}))}),
         cat({kPop, kText, kPad}), 3},
        {"payload running to the end without trailing bits", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, message(4, ga94(kPop))), kStart3, kH264Slice}), kPop, 1},
        {"a size past the end costs its unit only", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, ga94(kText)), {0x04, 0xC8, 0xB5, 0x00}})), kStart4,
              nal(kH264SeiHeader, cat({{0x04, 0xC8}, Bytes(5, 0x31), kTrailing})), kStart4, sei}),
         cat({kText, kPop}), 2},
        {"0xFF-extended payload size and type", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(5, Bytes(300, 0x22)), message(300, Bytes(3, 0x33)),
                                                 message(4, ga94(kPop)), kTrailing}))}),
         kPop, 1},
        {"emulation prevention inside cc_data", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, ga94(cat({kPop, {0, 0, 0}, {0, 0, 1}, kText}))), kTrailing}))}),
         cat({kPop, {0, 0, 0}, {0, 0, 1}, kText}), 1},
        {"the DirecTV form", NalCodec::H264, 0, cat({kStart4, nal(kH264SeiHeader, cat({message(4, directv(kText)), kTrailing}))}),
         kText, 1},
        {"another country, provider, identifier or type code", NalCodec::H264, 0,
         cat({kStart4,
              nal(kH264SeiHeader,
                  cat({message(4, cat({{0xB4, 0x00, 0x31, 'G', 'A', '9', '4', 0x03}, cc_data(kPop)})),
                       message(4, cat({{0xB5, 0x00, 0x32, 'G', 'A', '9', '4', 0x03}, cc_data(kPop)})),
                       message(4, cat({{0xB5, 0x00, 0x31, 'D', 'T', 'G', '1', 0x03}, cc_data(kPop)})),
                       message(4, cat({{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x06}, cc_data(kPop)})),
                       message(5, ga94(kPop)), kTrailing}))}),
         {}, 0},
        {"cc_count beyond the payload", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, cat({{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, 0x45, 0xFF}, kPop})),
                                                 kTrailing}))}),
         {}, 0},
        {"process_cc_data_flag clear", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, cat({{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, 0x01, 0xFF}, kPop, {0xFF}})),
                                                 kTrailing}))}),
         {}, 1},
        {"the SEI type of the other codec is no SEI", NalCodec::Hevc, 0, cat({kStart4, sei}), {}, 0},
        {"more triplets than a picture holds are dropped", NalCodec::H264, 0,
         cat({kStart4, nal(kH264SeiHeader, cat({message(4, ga94(cat({big_triplets, big_triplets}))), message(4, ga94(cat({big_triplets, big_triplets}))),
                                                 message(4, ga94(cat({big_triplets, big_triplets}))), kTrailing}))}),
         {}, 3},  // triplets checked by count below
        {"HEVC prefix and suffix SEI", NalCodec::Hevc, 0,
         cat({kStart4, nal(kHevcPrefixSei, cat({message(4, ga94(kPop)), kTrailing})), kStart3, kHevcSlice, kStart3,
              nal(kHevcSuffixSei, cat({message(4, ga94(kText)), kTrailing}))}),
         cat({kPop, kText}), 2},
    };
    // The same packet in each length size, so the result may depend on length_size alone. There
    // are no start codes here: reading it with the wrong size would miss the unit.
    for (int size : {1, 2, 4}) {
        const Bytes unit = nal(kH264SeiHeader, cat({message(4, ga94(kPop)), kTrailing, {0, 0}}));  // trailing zero bytes stay in a unit
        cases.push_back({"length-prefixed", NalCodec::H264, size,
                         cat({prefixed(size, kH264Aud), prefixed(size, unit), prefixed(size, kH264Slice)}), kPop, 1});
    }
    cases.push_back({"HEVC length-prefixed", NalCodec::Hevc, 4,
                     cat({prefixed(4, nal(kHevcPrefixSei, cat({message(4, ga94(kPop)), kTrailing}))), prefixed(4, kHevcSlice)}), kPop, 1});
    // The second length, 00 00 01 00, is 256 and runs past the end. The walk stops there and keeps
    // what it has, so the caption text behind it must not appear.
    cases.push_back({"a length past the packet ends the walk", NalCodec::H264, 4,
                     cat({prefixed(4, nal(kH264SeiHeader, cat({message(4, ga94(kPop)), kTrailing}))), {0, 0, 1, 0},
                          nal(kH264SeiHeader, cat({message(4, ga94(kText)), kTrailing}))}),
                     kPop, 1});
    return cases;
}

TEST(CaptionNalWalk, FindsTheCaptionTripletsOfEachLayout) {
    uint8_t scratch_bytes[captions::kNalScratchBytes];
    captions::NalScratch scratch{scratch_bytes, sizeof scratch_bytes};
    for (const NalCase& c : nal_cases()) {
        SCOPED_TRACE(c.name);
        // A fresh result per case, so triplets and the dropped count start from zero.
        captions::CcTriplets out{};
        const int blocks = captions::extract_nal_captions({c.codec, c.length_size}, c.packet.data(), c.packet.size(), scratch, out);
        EXPECT_EQ(blocks, c.blocks);
        // Chosen by the case's name. Renaming that case would send it to the other branch, where
        // its empty triplet list would not match.
        if (std::string(c.name).find("more triplets") != std::string::npos) {
            EXPECT_EQ(out.count, captions::kMaxPictureTriplets);
            // Three messages of 22 triplets offer 66. What exceeds the limit is counted as
            // dropped, and the messages still count as blocks.
            EXPECT_EQ(out.dropped, 3 * 22 - captions::kMaxPictureTriplets);
        } else {
            EXPECT_EQ(hex(out.bytes, out.count * 3), hex(c.triplets));
        }
    }
}

TEST(CaptionNalWalk, ScratchSmallerThanTheUnitReadsWhatFits) {
    const Bytes packet = cat({kStart4, nal(kH264SeiHeader, cat({message(4, ga94(kPop)), message(5, Bytes(200, 0x44)), kTrailing}))});
    // The header, type, size and 14-byte caption payload take 17 bytes, so they fit into 40, while
    // the 200-byte message after them does not. A unit cut off by the scratch must still give the
    // messages that are whole.
    uint8_t small[40];
    captions::NalScratch scratch{small, sizeof small};
    captions::CcTriplets out{};
    EXPECT_EQ(captions::extract_nal_captions({NalCodec::H264, 0}, packet.data(), packet.size(), scratch, out), 1);
    EXPECT_EQ(hex(out.bytes, out.count * 3), hex(kPop));
}

TEST(CaptionNalWalk, LayoutFromTheExtradata) {
    // The length size is the low two bits of one byte plus 1. In avcC it is byte 4: 0xFF gives 4
    // and 0xFD gives 2. In hvcC it is byte 21, hence the 20 or 18 filler bytes: 0x0F gives 4 and
    // 0x0D gives 2. Annex B data and no extradata both give 0, meaning start codes.
    struct Case {
        const char* name;
        NalCodec codec;
        Bytes extradata;
        int length_size;
    } cases[] = {
        {"avcC, 4-byte lengths", NalCodec::H264, {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, 0}, 4},
        {"avcC, 2-byte lengths", NalCodec::H264, {1, 0x64, 0, 0x1F, 0xFD, 0xE1, 0, 0}, 2},
        {"Annex B parameter sets", NalCodec::H264, cat({kStart4, {0x67, 0x64, 0, 0x1F}}), 0},
        {"no extradata", NalCodec::H264, {}, 0},
        {"hvcC", NalCodec::Hevc, cat({{1}, Bytes(20, 0), {0x0F, 0x00}}), 4},
        {"hvcC, version 0 as old muxers wrote it", NalCodec::Hevc, cat({{0, 0, 5}, Bytes(18, 0), {0x0D, 0x00}}), 2},
        {"HEVC Annex B", NalCodec::Hevc, cat({kStart4, Bytes(20, 0x40)}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captions::nal_format_from_extradata(c.codec, c.extradata.data(), c.extradata.size()).length_size,
                  c.length_size);
    }
}

TEST(CaptionNalWalk, EmulationPreventionRemoved) {
    // A 3 is removed after two zero bytes, and the count of zeros then starts again. In the first
    // case both 3s go: 00 00 03 01 00 00 03 00 becomes 00 00 01 00 00 00.
    struct Case {
        Bytes escaped, plain;
    } cases[] = {
        {{0, 0, 3, 1, 0, 0, 3, 0}, {0, 0, 1, 0, 0, 0}},
        {{0, 0, 3, 3}, {0, 0, 3}},        // an escaped 3 is kept
        {{0, 3, 0, 0, 3}, {0, 3, 0, 0}},  // one zero before a 3 is no escape; a final 00 00 03 is
        {{0, 0, 0, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        const size_t n = captions::remove_emulation_prevention(c.escaped.data(), c.escaped.size(), out, sizeof out);
        EXPECT_EQ(hex(out, n), hex(c.plain)) << hex(c.escaped);
    }
    // An output shorter than the input: copying stops at its end and the number of bytes written
    // is returned, not the number needed.
    uint8_t two[2];
    EXPECT_EQ(captions::remove_emulation_prevention(Bytes{1, 2, 3, 4}.data(), 4, two, 2), 2u);
}

// Like NalCase without codec and length size, as an MPEG-2 packet is split by start codes alone.
struct Mpeg2Case {
    const char* name;
    Bytes packet;
    Bytes triplets;
    int blocks;
};

TEST(CaptionMpeg2UserData, FindsA53AndDvdCaptions) {
    // The byte after 00 00 01 says what follows: B3 a sequence header, 00 a picture header, 01 a
    // slice and B2 user data. User data may come before the picture header, after it or after the
    // slices, and the cases cover all three.
    const Bytes seq = {0, 0, 1, 0xB3, 0x04, 0x00, 0x40, 0x13};
    const Bytes picture = {0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
    const Bytes slice = {0, 0, 1, 0x01, 0x12, 0x34};
    const Bytes user = {0, 0, 1, 0xB2};
    // Here the identifier comes first, without the country and provider bytes of the SEI form. The
    // cc_data behind it is the same.
    const Bytes ga = cat({{'G', 'A', '9', '4', 0x03}, cc_data(cat({kPop, kText}))});
    // DVD: odd field first, two blocks of (field-1 word, field-2 word).
    const Bytes dvd_odd = {'C', 'C', 0x01, 0xF8, 0x80 | (2 << 1), 0xFF, 0x94, 0x20, 0xFE, 0x80, 0x80, 0xFF, 0xC8, 0x45, 0xFE, 0x80, 0x80};
    // Even field first and an extra word; every word marked odd, as some DVDs do.
    const Bytes dvd_even = {'C', 'C', 0x01, 0xF8, (1 << 1) | 1, 0xFF, 0x15, 0x20, 0xFF, 0x94, 0x20, 0xFF, 0x15, 0x2C};
    // In the DVD form bit 7 of the count byte tells which field comes first, the bits below hold
    // the block count and bit 0 adds an extra word. Fields then alternate by position, whatever
    // the words' marker bytes say: dvd_even marks all three words FF, yet they come out as FD, FC,
    // FD. A block cut short gives nothing, not even its complete words.
    const Mpeg2Case cases[] = {
        {"A/53 after the picture header", cat({seq, picture, user, ga, slice}), cat({kPop, kText}), 1},
        {"user data at the end of the packet", cat({picture, slice, user, ga}), cat({kPop, kText}), 1},
        {"DVD form, odd field first", cat({seq, user, dvd_odd, picture, slice}),
         cat({{0xFC, 0x94, 0x20, 0xFD, 0x80, 0x80, 0xFC, 0xC8, 0x45, 0xFD, 0x80, 0x80}}), 1},
        {"DVD form, even field first, an extra word", cat({user, dvd_even, picture, slice}),
         cat({{0xFD, 0x15, 0x20, 0xFC, 0x94, 0x20, 0xFD, 0x15, 0x2C}}), 1},
        {"a block cut short costs that block only",
         cat({picture, user, {'G', 'A', '9', '4', 0x03, 0x45, 0xFF, 0xFC}, user, ga, slice}), cat({kPop, kText}), 1},
        {"DVD block counting more words than it holds", cat({user, Bytes(dvd_odd.begin(), dvd_odd.end() - 3), picture}), {}, 0},
        {"other user data", cat({picture, user, {'D', 'T', 'G', '1', 0x41, 0xF8}, user, {'G', 'A', '9', '4', 0x06, 1, 2}, slice}), {}, 0},
        {"no start code at all", cat({ga, ga}), {}, 0},
    };
    for (const Mpeg2Case& c : cases) {
        SCOPED_TRACE(c.name);
        captions::CcTriplets out{};
        EXPECT_EQ(captions::extract_mpeg2_captions(c.packet.data(), c.packet.size(), out), c.blocks);
        EXPECT_EQ(hex(out.bytes, out.count * 3), hex(c.triplets));
    }
}

TEST(CaptionCcData, Field1PairsAreTheProbe) {
    // A pair counts if its slot is valid, its type is field 1 and its parity is right; one such
    // pair anywhere in the list is enough. 0xF8 is field 1 with the valid bit clear, and 0x14 has
    // two bits set and so fails odd parity.
    struct Case {
        const char* name;
        Bytes triplets;
        bool carries;
    } cases[] = {
        {"text", kPop, true},
        {"padding counts", kPad, true},
        {"field 2 only", {0xFD, 0x94, 0x20}, false},
        {"708 only", {0xFE, 0x02, 0x21, 0xFF, 0x11, 0x22}, false},
        {"invalid slots", {0xF8, 0x80, 0x80, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x00}, false},
        {"broken parity", {0xFC, 0x14, 0x20}, false},
        {"field 1 after field 2", {0xFD, 0x80, 0x80, 0xFC, 0x80, 0x80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captions::has_field1_pairs(c.triplets.data(), c.triplets.size() / 3), c.carries);
    }
}

// ---- Sequence parameter sets ----

class BitWriter {
public:
    // Writes the low n bits, highest first. n may be 0, which writes nothing, and must not exceed
    // 32.
    void bits(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) put((value >> i) & 1);
    }
    // Exp-Golomb code: v + 1 in binary, preceded by as many zeros as it has bits after its first.
    // For v = 4 that is 5, binary 101, written as 00101; v = 0 is a single 1.
    void ue(uint32_t v) {
        const uint64_t x = uint64_t{v} + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        bits(0, len);
        bits(static_cast<uint32_t>(x), len + 1);
    }
    // Adds the stop bit and fills the byte with zeros. On a byte boundary this appends a whole
    // 0x80. To be called once, after the last field.
    Bytes done() {
        put(1);
        while (bit_ != 0) put(0);
        return out_;
    }

private:
    // Opens a new byte when the last one is full, then sets the bit from the top down. b has to be
    // 0 or 1.
    void put(uint32_t b) {
        if (bit_ == 0) out_.push_back(0);
        out_.back() |= static_cast<uint8_t>(b << (7 - bit_));
        bit_ = (bit_ + 1) % 8;
    }
    Bytes out_;
    // The next free position in the last byte, counted from the top. 0 means that there is no open
    // byte.
    int bit_ = 0;
};

// A Baseline or High SPS of width x height macroblocks; reorder < 0: no VUI.
Bytes h264_sps(uint32_t profile, uint32_t constraints, uint32_t level, uint32_t width_mbs, uint32_t height_mbs,
               int reorder) {
    // The fields have no tags, so a parser finds each one by reading all those before it. A
    // missing or extra bit here would shift everything that follows, including the reorder value.
    BitWriter w;
    w.bits(profile, 8);
    w.bits(constraints, 8);
    w.bits(level, 8);
    w.ue(0);
    // These fields exist for the High profiles and are absent from a Baseline SPS.
    if (profile == 100) {
        w.ue(1);       // 4:2:0
        w.ue(0);
        w.ue(0);
        w.bits(0, 1);
        w.bits(1, 1);  // scaling matrices present: one list of 16 deltas, the rest absent
        w.bits(1, 1);
        // The deltas take the scale from 8 to 9 and back. It must not reach 0, because that would
        // end the list early and fewer than 16 deltas would be read.
        for (int i = 0; i < 16; ++i) w.ue(i % 2 ? 2 : 1);  // se(+1), se(-1)
        // The flags of the other seven of the eight lists.
        w.bits(0, 7);
    }
    w.ue(0);  // log2_max_frame_num_minus4
    w.ue(0);  // poc type 0
    w.ue(2);
    w.ue(4);  // max_num_ref_frames
    w.bits(0, 1);
    // Sizes are stored less one, in macroblocks of 16 pixels: 120 x 68 stands for 1920 x 1088.
    w.ue(width_mbs - 1);
    w.ue(height_mbs - 1);
    // With this flag set the height above counts frame macroblocks, and no field flag follows.
    w.bits(1, 1);  // frame_mbs_only
    w.bits(1, 1);
    w.bits(0, 1);  // no cropping
    w.bits(reorder >= 0, 1);
    if (reorder >= 0) {
        // The optional parts before the reorder value are filled in, so a parser that skips any of
        // them by the wrong length lands on a wrong depth. 255 announces a width and height of 16
        // bits each, written as one 32-bit value.
        w.bits(1, 1);  // aspect ratio: extended SAR
        w.bits(255, 8);
        w.bits(0x00010001, 32);
        w.bits(0, 1);
        w.bits(0, 1);
        w.bits(0, 1);
        w.bits(1, 1);  // timing
        w.bits(1001, 32);
        w.bits(60000, 32);
        w.bits(1, 1);
        w.bits(1, 1);  // NAL HRD: two CPBs
        // Stored as the count less one, which is why the loop below writes two entries.
        w.ue(1);
        w.bits(0x44, 8);
        for (int i = 0; i < 2; ++i) {
            w.ue(1000);
            w.ue(2000);
            w.bits(0, 1);
        }
        // Four fields of five bits written at once.
        w.bits(0xFFFFF, 20);
        w.bits(0, 1);
        // Present because an HRD was written above; without one this bit would have to go as well.
        w.bits(1, 1);  // low_delay
        w.bits(0, 1);
        w.bits(1, 1);  // bitstream restriction
        w.bits(1, 1);
        for (int i = 0; i < 4; ++i) w.ue(i + 1);
        // The value under test. What was written before it leads here, and one more number
        // follows.
        w.ue(static_cast<uint32_t>(reorder));
        w.ue(4);
    }
    return w.done();
}

TEST(CaptionSps, H264ReorderDepth) {
    // Without a VUI the depth is what the level's picture buffer holds. At level 3 that is 8100
    // macroblocks, and 45 x 30 = 1350 gives 6. At level 4 it is 32768, and 120 x 68 = 8160 gives
    // 4. A picture of one macroblock is capped at 16. Constraint bit 0x10 with profile 100 means
    // intra pictures only, so nothing is reordered.
    struct Case {
        const char* name;
        Bytes sps;
        // An unknown level falls back to the largest depth, which costs delay but not order.
        int depth;
    } cases[] = {
        {"bitstream restriction says 2", h264_sps(100, 0, 40, 120, 68, 2), 2},
        {"bitstream restriction says 0", h264_sps(66, 0xC0, 30, 45, 30, 0), 0},
        {"more than any DPB holds", h264_sps(66, 0, 30, 45, 30, 40), captions::kMaxReorderDepth},
        {"no VUI: the DPB of level 3 at 720x480", h264_sps(66, 0, 30, 45, 30, -1), 6},
        {"no VUI: the DPB of level 4 at 1920x1088", h264_sps(100, 0, 40, 120, 68, -1), 4},
        {"no VUI, tiny pictures: at most 16", h264_sps(66, 0, 40, 1, 1, -1), 16},
        {"no VUI, unknown level", h264_sps(66, 0, 99, 45, 30, -1), captions::kMaxReorderDepth},
        {"no VUI, intra profile", h264_sps(100, 0x10, 40, 120, 68, -1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captions::h264_sps_reorder_depth(c.sps.data(), c.sps.size()), c.depth);
    }
    const Bytes sps = h264_sps(100, 0, 40, 120, 68, 2);
    // Any cut before the reorder value must give -1 and not a guess. Even the last cut reaches it:
    // the value takes 3 bits, the number after it 5, and the stop bit with its padding at most 8,
    // so all of them lie in the last two bytes.
    for (size_t cut : {size_t{0}, size_t{3}, sps.size() / 2, sps.size() - 2}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(captions::h264_sps_reorder_depth(sps.data(), cut), -1);
    }
    EXPECT_EQ(captions::hevc_sps_reorder_depth(sps.data(), 4), -1);
}

TEST(CaptionSps, FoundInPacketsAndExtradata) {
    uint8_t scratch_bytes[captions::kNalScratchBytes];
    captions::NalScratch scratch{scratch_bytes, sizeof scratch_bytes};
    // 0x67 is the header of a sequence parameter set. nal() escapes the body, so the search has to
    // undo that before it parses.
    const Bytes sps = nal({0x67}, h264_sps(100, 0, 40, 120, 68, 2));
    const Bytes annex_b = cat({kStart4, kH264Aud, kStart4, sps, kStart4, {0x68, 0xEE, 0x3C, 0x80}});
    EXPECT_EQ(captions::nal_reorder_depth({NalCodec::H264, 0}, annex_b.data(), annex_b.size(), scratch), 2);
    const Bytes no_sps = cat({kStart4, kH264Aud, kStart4, kH264Slice});
    // -1 keeps "no parameter set here" apart from a depth of 0, so a caller can look elsewhere.
    EXPECT_EQ(captions::nal_reorder_depth({NalCodec::H264, 0}, no_sps.data(), no_sps.size(), scratch), -1);
    // An avcC record: 0xE1 announces one SPS, followed by its 16-bit length, then one picture
    // parameter set of 4 bytes. The high length byte is fixed at 0, so the SPS must stay below 256
    // bytes.
    const Bytes avcc = cat({{1, 0x64, 0, 40, 0xFF, 0xE1, 0, static_cast<uint8_t>(sps.size())}, sps, {1, 0, 4, 0x68, 0xEE, 0x3C, 0x80}});
    EXPECT_EQ(captions::extradata_reorder_depth(NalCodec::H264, avcc.data(), avcc.size(), scratch), 2);
    // Extradata can also be in Annex B form, and the function has to recognise the layout itself.
    EXPECT_EQ(captions::extradata_reorder_depth(NalCodec::H264, annex_b.data(), annex_b.size(), scratch), 2);
    // Keeps the 8 bytes up to the SPS length and 4 bytes of the SPS, so the announced length runs
    // past the end.
    const Bytes cut_avcc(avcc.begin(), avcc.begin() + 12);
    EXPECT_EQ(captions::extradata_reorder_depth(NalCodec::H264, cut_avcc.data(), cut_avcc.size(), scratch), -1);
}

}  // namespace
