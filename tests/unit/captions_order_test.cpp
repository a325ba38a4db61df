// SPDX-License-Identifier: LGPL-2.1-or-later
// What reaches FFmpeg's 608 decoder and in which order: the CC1 filter and the pts window.
#include "cc_filter.h"
#include "reorder_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Field-1 triplets with parity, written as the pairs' plain values.
uint8_t parity(uint8_t c) {
    // Counts the ones in the low seven bits and sets the top bit when they are even, so that the
    // whole byte has an odd number: 0x14 has two and becomes 0x94, 0x20 has one and stays. The
    // argument must have its top bit clear.
    int bits = 0;
    for (int i = 0; i < 7; ++i) bits += (c >> i) & 1;
    return static_cast<uint8_t>(bits % 2 ? c : c | 0x80);
}
// In the header 0xFC the bit 0x04 marks the triplet valid and the low two bits give its type: 0
// and 1 are the two 608 fields, 2 and 3 are 708 data. That is why 0xFD is field 2 below, and 0xF8
// and 0xFA are invalid slots.
Bytes f1(uint8_t a, uint8_t b) { return {0xFC, parity(a), parity(b)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// These four name a caption mode outright: pop-on, roll-up with two or four rows, and paint-on.
const Bytes kRcl = f1(0x14, 0x20), kRu2 = f1(0x14, 0x25), kRu4 = f1(0x14, 0x27), kRdc = f1(0x14, 0x29);
// An end of caption belongs to pop-on and so implies that mode; the other two enter text mode.
const Bytes kEoc = f1(0x14, 0x2F), kTr = f1(0x14, 0x2A), kRtd = f1(0x14, 0x2B);
// kPac2 and kRcl2 are kPac1 and kRcl with bit 0x08 set in the first byte, which addresses the
// second channel.
const Bytes kPac1 = f1(0x14, 0x60), kPac2 = f1(0x1C, 0x60), kRcl2 = f1(0x1C, 0x20);
const Bytes kHe = f1('H', 'E'), kLo = f1('L', 'O'), kBo = f1('B', 'O');
// Two null characters: zero has no ones, so odd parity turns it into 0x80.
const Bytes kPad = {0xFC, 0x80, 0x80};

Bytes run(captions::Cc608Filter& f, const Bytes& in) {
    Bytes out(in.size());
    out.resize(captions::cc608_filter_cc1(f, in.data(), in.size() / 3, out.data()) * 3);
    return out;
}

// Two conditions decide whether a pair passes: the last control code was for channel 1, and a
// caption mode is on. In the text mode case TR and RTD are dropped along with the "BO" after each,
// and RU2 opens CC1 again, so 4 of 8 pairs remain. In the parity cases 0x9C and 0xA0 have an even
// number of ones, so neither pair counts as a control code.
TEST(CaptionFilter, Cc1FromItsFirstCaptionModeCommand) {
    struct Case {
        const char* name;
        Bytes in, out;
    } cases[] = {
        {"held until resume caption loading", cat({kPac1, kHe, kRcl, kPac1, kLo}), cat({kRcl, kPac1, kLo})},
        // Only pop-on captions erase the non-displayed memory or end a caption.
        {"an end of caption starts it", cat({kPac1, kHe, kEoc, kRcl, kPac1, kLo}), cat({kEoc, kRcl, kPac1, kLo})},
        {"an erase of non-displayed memory starts it", cat({kHe, f1(0x14, 0x2E), kPac1, kLo}),
         cat({f1(0x14, 0x2E), kPac1, kLo})},
        {"roll-up starts it", cat({kHe, kRu2, kHe}), cat({kRu2, kHe})},
        {"roll-up 4 starts it", cat({kRu4, kHe}), cat({kRu4, kHe})},
        {"paint-on starts it", cat({kRdc, kHe}), cat({kRdc, kHe})},
        {"CC2's caption mode does not", cat({kRcl2, kBo, kPac1, kHe}), {}},
        {"field 2's 0x15 form in field 1 does not", cat({f1(0x15, 0x20), kHe}), {}},
        {"CC2 follows its control codes out", cat({kRcl, kHe, kRcl2, kPac2, kBo, kBo, kPac1, kLo, kEoc}),
         cat({kRcl, kHe, kPac1, kLo, kEoc})},
        {"special characters of channel 2 switch too", cat({kRcl, f1(0x19, 0x30), kBo, f1(0x11, 0x30), kHe}),
         cat({kRcl, f1(0x11, 0x30), kHe})},
        {"text mode holds CC1 back again", cat({kRcl, kHe, kTr, kBo, kRtd, kBo, kRu2, kLo}), cat({kRcl, kHe, kRu2, kLo})},
        {"padding, field 2, 708 and invalid slots left out",
         cat({kRcl, kPad, {0xFD, 0x94, 0x20}, {0xFE, 0x02, 0x21}, {0xFF, 0x11, 0x22}, {0xF8, 0xC8, 0x45}, {0xFA, 0, 0}, kHe}),
         cat({kRcl, kHe})},
        // A first byte with broken parity cannot be read as a control code: it stays in CC1.
        {"a control code with broken parity switches nothing", cat({kRcl, {0xFC, 0x9C, 0x20}, kHe}),
         cat({kRcl, {0xFC, 0x9C, 0x20}, kHe})},
        {"broken parity in the second byte starts nothing", cat({{0xFC, 0x94, 0xA0}, kHe}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captions::Cc608Filter f{};
        EXPECT_EQ(run(f, c.in), c.out);
    }
}

// The decoder is put in pop-on mode when the mode was started by ENM or EOC, not named.
TEST(CaptionFilter, PopOnImpliedOnlyWithoutACommandNamingTheMode) {
    captions::Cc608Filter f{};
    run(f, cat({kHe, kEoc}));
    EXPECT_TRUE(f.pop_on_implied);
    captions::Cc608Filter g{};
    // RU2 has named a mode before the end of caption arrives, so nothing has to be implied.
    run(g, cat({kRu2, kHe, kEoc}));
    EXPECT_FALSE(g.pop_on_implied);
    captions::cc608_filter_reset(f);
    EXPECT_FALSE(f.pop_on_implied);
}

TEST(CaptionFilter, StateCarriesAcrossPacketsUntilReset) {
    captions::Cc608Filter f{};
    EXPECT_EQ(run(f, kRcl), kRcl);
    EXPECT_EQ(run(f, kHe), kHe);
    EXPECT_EQ(run(f, kPac2), Bytes{});
    EXPECT_EQ(run(f, kBo), Bytes{});  // still channel 2
    captions::cc608_filter_reset(f);
    // The reset forgets the mode as well as the channel: kPac1 selects channel 1 but is dropped
    // too.
    EXPECT_EQ(run(f, cat({kHe, kPac1})), Bytes{});  // the caption mode must come again after a seek
    EXPECT_EQ(run(f, cat({kRcl, kHe})), cat({kRcl, kHe}));

    Bytes in_place = cat({kPad, kRcl, kBo, kPad, kHe});  // the filter may write over its input
    captions::Cc608Filter g{};
    // Source and destination are the same buffer. Kept triplets move towards the front over
    // dropped ones, here 5 slots down to 3, and the bytes behind them are left over, hence the
    // resize.
    const size_t kept = captions::cc608_filter_cc1(g, in_place.data(), in_place.size() / 3, in_place.data());
    in_place.resize(kept * 3);
    EXPECT_EQ(in_place, cat({kRcl, kBo, kHe}));
}

// ---- The window ----

std::unique_ptr<captions::ReorderWindow> window(int depth) {
    auto w = std::make_unique<captions::ReorderWindow>();
    captions::reorder_window_init(*w, depth);
    return w;
}

// The tag stands in both data bytes as a plain number without parity; it only tells pictures with
// equal pts apart.
captions::CaptionPicture picture(int64_t pts, uint8_t tag) {
    captions::CaptionPicture p{};
    p.pts = pts;
    captions::cc_triplets_append(p.triplets, 0xFC, tag, tag);
    return p;
}

// Pushes pictures of these pts (tag = arrival index), then drains: the order they leave in,
// as "pts:tag", and how many had left before the drain.
std::string order(captions::ReorderWindow& w, const std::vector<int64_t>& pts, size_t* before_drain = nullptr) {
    std::string out;
    // Byte 0 of the triplets is the header, so the tag is read from byte 1. Each returned picture
    // is noted before the next call on the window.
    auto note = [&](const captions::CaptionPicture* p) {
        out += (out.empty() ? "" : " ") + std::to_string(p->pts) + ":" + std::to_string(p->triplets.bytes[1]);
    };
    size_t released = 0;
    for (size_t i = 0; i < pts.size(); ++i)
        if (const captions::CaptionPicture* p = captions::reorder_window_push(w, picture(pts[i], static_cast<uint8_t>(i)))) {
            note(p);
            ++released;
        }
    if (before_drain) *before_drain = released;
    while (const captions::CaptionPicture* p = captions::reorder_window_drain(w)) note(p);
    return out;
}

// A window of depth n keeps n pictures back and then lets the smallest pts go at each push, so the
// count before the drain is the number of pictures less the depth. With depth 1 and 0, 4, 2, 1, 3
// the pushes release nothing, 0, 2, 1 and 3, and the drain gives 4: picture 1 arrived when 2 had
// already left.
TEST(CaptionReorderWindow, ReleasesInPtsOrder) {
    struct Case {
        const char* name;
        int depth;
        std::vector<int64_t> pts;  // decoding order
        std::string out;
        size_t before_drain;
    } cases[] = {
        {"depth 0 passes straight through", 0, {0, 3, 1, 2}, "0:0 3:1 1:2 2:3", 4},
        {"two B pictures, depth 1", 1, {0, 3, 1, 2, 6, 4, 5}, "0:0 1:2 2:3 3:1 4:5 5:6 6:4", 6},
        {"B pyramid, depth 2", 2, {0, 4, 2, 1, 3, 8, 6, 5, 7}, "0:0 1:3 2:2 3:4 4:1 5:7 6:6 7:8 8:5", 7},
        {"too shallow a window lets a B picture out late", 1, {0, 4, 2, 1, 3}, "0:0 2:2 1:3 3:4 4:1", 4},
        {"equal pts keep their arrival order", 1, {5, 5, 5, 2}, "5:0 5:1 2:3 5:2", 3},
        {"negative and large times", 1, {-9000000000LL, 9000000000LL, 0}, "-9000000000:0 0:2 9000000000:1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = window(c.depth);
        size_t before = 0;
        EXPECT_EQ(order(*w, c.pts, &before), c.out);
        EXPECT_EQ(before, c.before_drain);
    }
}

TEST(CaptionReorderWindow, DepthIsBoundedAndClearForgets) {
    auto deep = window(1000);
    EXPECT_EQ(deep->depth, captions::kReorderCapacity - 1);
    std::vector<int64_t> many;
    // The pts fall from 200 to 1, so once the window is full each new picture is the smallest and
    // leaves at once. Only the count is checked here, not the order.
    for (int i = 0; i < 200; ++i) many.push_back(200 - i);
    size_t before = 0;
    order(*deep, many, &before);
    EXPECT_EQ(before, 200 - (captions::kReorderCapacity - 1));

    auto w = window(2);
    // Depth 2 holds both pictures back, so the window is not empty when it is cleared; had they
    // stayed, 10 and 11 would turn up in the order below.
    captions::reorder_window_push(*w, picture(10, 1));
    captions::reorder_window_push(*w, picture(11, 2));
    captions::reorder_window_clear(*w);
    EXPECT_EQ(w->depth, 2u);
    EXPECT_EQ(order(*w, {3, 1}), "1:1 3:0");  // nothing from before the clear

    // Used without reorder_window_init: the very first push must already return a picture.
    captions::ReorderWindow zero{};  // zero-filled: depth 0
    EXPECT_NE(captions::reorder_window_push(zero, picture(1, 1)), nullptr);
}

}  // namespace
