// SPDX-License-Identifier: LGPL-2.1-or-later
// The CC1-CC4 channel filter: byte by byte, and over bytes that carry all four channels at
// once, decoded by FFmpeg's 608 decoder as the captions reader feeds it (data_field 0).
#include "cc_channel_filter.h"
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using captions::CcChannel;

// Callers give the plain seven-bit values and the parity goes on here, so inputs and expectations
// are built alike; the header byte is stored as given.
Bytes pair(uint8_t header, uint8_t a, uint8_t b) { return {header, fixtures::Cea608Parity(a), fixtures::Cea608Parity(b)}; }
Bytes f1(uint8_t a, uint8_t b) { return pair(fixtures::kCcField1, a, b); }
Bytes f2(uint8_t a, uint8_t b) { return pair(fixtures::kCcField2, a, b); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The output starts as large as the input because the filter reports how many triplets it kept,
// not bytes. In the first CC2 case 8 triplets go in (24 bytes) and 5 are kept, so the result is
// cut to 15. The input must be whole triplets, as the division drops a remainder.
Bytes run(captions::Cc608Filter& f, CcChannel channel, const Bytes& in) {
    Bytes out(in.size());
    out.resize(captions::cc608_filter_channel(f, channel, in.data(), in.size() / 3, out.data()) * 3);
    return out;
}

// The second channel's control codes have bit 0x08 set in their first byte: 0x1C comes out as
// 0x14, 0x1F as 0x17, 0x19 as 0x11. Characters name no channel and belong to that of the last
// control code, so in the first case "NO" after 0x14 is dropped for CC2, while "BO" after 0x1F
// passes.
TEST(CaptionChannels, EachChannelByItsControlCodes) {
    struct Case {
        const char* name;
        CcChannel channel;
        Bytes in, out;
    } cases[] = {
        {"CC2: its control bytes move to the first channel's, parity kept", CcChannel::Cc2,
         cat({f1(0x14, 0x20), f1('N', 'O'), f1(0x1C, 0x20), f1(0x1C, 0x2E), f1(0x1F, 0x40), f1('B', 'O'), f1(0x19, 0x37), f1(0x14, 0x2F)}),
         cat({f1(0x14, 0x20), f1(0x14, 0x2E), f1(0x17, 0x40), f1('B', 'O'), f1(0x11, 0x37)})},
        {"CC2 waits for its own caption-mode command", CcChannel::Cc2, cat({f1(0x1F, 0x40), f1('B', 'O'), f1(0x14, 0x20), f1('N', 'O')}), {}},
        {"CC2's own ENM starts it, CC1's do not", CcChannel::Cc2,
         cat({f1(0x14, 0x2E), f1('N', 'O'), f1(0x1C, 0x2E), f1('B', 'O'), f1(0x14, 0x20), f1('N', 'O')}),
         cat({f1(0x14, 0x2E), f1('B', 'O')})},
        {"CC3 in field 2 comes out marked field 1", CcChannel::Cc3,
         cat({f1(0x14, 0x20), f1('N', 'O'), f2(0x15, 0x20), f2(0x15, 0x60), f2('H', 'E'), f2(0x15, 0x2F)}),
         cat({f1(0x15, 0x20), f1(0x15, 0x60), f1('H', 'E'), f1(0x15, 0x2F)})},
        {"CC3 from an encoder that writes field 1's 0x14", CcChannel::Cc3, cat({f2(0x14, 0x25), f2('H', 'E')}),
         cat({f1(0x14, 0x25), f1('H', 'E')})},
        {"CC4: field 2, second channel", CcChannel::Cc4,
         cat({f2(0x15, 0x20), f2('N', 'O'), f2(0x1D, 0x29), f2(0x1D, 0x60), f2('H', 'I'), f2(0x15, 0x2C), f2('N', 'O')}),
         cat({f1(0x15, 0x29), f1(0x15, 0x60), f1('H', 'I')})},
        {"XDS interrupts CC3 until a caption-mode command resumes it", CcChannel::Cc3,
         cat({f2(0x15, 0x20), f2('A', 'B'), f2(0x01, 0x03), f2('X', 'D'), f2(0x0F, 0x1D), f2('S', 'S'), f2(0x15, 0x20), f2('C', 'D')}),
         cat({f2(0x15, 0x20), f2('A', 'B'), f2(0x15, 0x20), f2('C', 'D')})},
        {"text mode holds CC4 back", CcChannel::Cc4,
         cat({f2(0x1D, 0x20), f2('A', 'B'), f2(0x1D, 0x2A), f2('T', 'X'), f2(0x1D, 0x25), f2('C', 'D')}),
         cat({f2(0x15, 0x20), f2('A', 'B'), f2(0x15, 0x25), f2('C', 'D')})},
        {"field 1's 0x15 form starts no CC1 caption mode", CcChannel::Cc1, cat({f1(0x15, 0x20), f1('H', 'E')}), {}},
        // 0x01-0x0F are XDS in field 2 only: in field 1 they are characters of no set.
        {"no XDS in field 1", CcChannel::Cc1, cat({f1(0x14, 0x20), f1(0x01, 0x03), f1('H', 'E')}),
         cat({f1(0x14, 0x20), f1(0x01, 0x03), f1('H', 'E')})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each case, since channel and caption mode are remembered between calls
        // and would leak into the next case.
        captions::Cc608Filter f{};
        Bytes expected = c.out;
        // Field-2 expectations are written in field 2: what passes is marked field 1.
        for (size_t i = 0; i < expected.size(); i += 3) expected[i] = fixtures::kCcField1;
        EXPECT_EQ(run(f, c.channel, c.in), expected);
    }
}

// The four channels' pop-on captions at once: a field's two channels load one after the other,
// the fields side by side; CC3's loading is interrupted by an XDS packet.
fixtures::CaptionScript four_channels() {
    fixtures::CaptionScript s(60);
    const fixtures::Cea608 cc1 = fixtures::Cea608Service(1), cc2 = fixtures::Cea608Service(2);
    const fixtures::Cea608 cc3 = fixtures::Cea608Service(3), cc4 = fixtures::Cea608Service(4);
    // Two channels of one field share its byte stream and characters name no channel, so one
    // channel's load must be finished before the other's begins: pictures 2 and 10 here, 2 and 20
    // in field 2.
    s.put(2, cc1.load_pop_on("ONE"));
    s.put(10, cc2.load_pop_on("TWO"));
    // The end of caption shows the loaded text and the erase removes it, so CC1 is visible from 20
    // to 40 and CC2 from 22 to 42. Each channel has its own times, which makes a mix-up visible in
    // the result.
    s.put(20, cc1.end_of_caption());
    s.put(22, cc2.end_of_caption());
    s.put(40, cc1.erase_displayed());
    s.put(42, cc2.erase_displayed());
    // CC3's load is spelled out step by step, each put starting where the previous one returned,
    // to leave a place for the XDS packet between the row and the text.
    int p = s.put(2, cc3.resume_caption_loading());
    p = s.put(p, cc3.erase_non_displayed());
    p = s.put(p, cc3.row(15));
    const uint8_t h = fixtures::kCcField2;
    // 0x01 opens the packet and 0x0F closes it. "XD" is made of ordinary printable characters and
    // would show up in CC3's caption if the filter let it through.
    p = s.put(p, {{h, fixtures::Cea608Parity(0x01), fixtures::Cea608Parity(0x03)}, {h, fixtures::Cea608Parity('X'), fixtures::Cea608Parity('D')},
                  {h, fixtures::Cea608Parity(0x0F), fixtures::Cea608Parity(0x1D)}});
    // The end of the packet does not bring CC3 back; without this second command the filter would
    // drop "THREE".
    p = s.put(p, cc3.resume_caption_loading());
    s.put(p, cc3.text("THREE"));
    s.put(20, cc4.load_pop_on("FOUR"));
    s.put(30, cc3.end_of_caption());
    s.put(32, cc4.end_of_caption());
    s.put(50, cc3.erase_displayed());
    s.put(52, cc4.erase_displayed());
    // 708 packets beside them change nothing.
    fixtures::Dtvcc dtvcc;
    fixtures::PutDtvcc(s, 5, dtvcc.packets(1, fixtures::Cea708Commands().define_window(0).text("SEVEN O EIGHT")), 4);
    return s;
}

constexpr int64_t kFrameMs = 40;

// One filter serves the whole script, because a channel chosen in one picture still holds in the
// next. Pictures with nothing kept are skipped without shifting the others, as the time comes from
// the picture's index: picture 20 is at 800 ms.
std::vector<fixtures::FrameCaptions> filtered(const fixtures::CaptionScript& s, CcChannel channel) {
    captions::Cc608Filter f{};
    std::vector<fixtures::FrameCaptions> out;
    for (int p = 0; p < s.pictures; ++p) {
        Bytes in;
        for (const fixtures::CcTriplet& t : s.per_picture[static_cast<size_t>(p)]) in.insert(in.end(), {t.header, t.byte1, t.byte2});
        const Bytes kept = run(f, channel, in);
        if (!kept.empty()) out.push_back({p * kFrameMs, kept});
    }
    return out;
}

// Times go back to picture numbers, so 800 to 1600 ms reads as 20-40.
std::string describe(const std::vector<fixtures::DecodedCaption>& captions) {
    std::string out;
    for (const auto& c : captions) out += "[" + c.text + "] " + std::to_string(c.start_ms / kFrameMs) + "-" + std::to_string(c.end_ms / kFrameMs) + "\n";
    return out;
}

TEST(CaptionChannels, FourChannelsAtOnceEachDecodeAlone) {
    const fixtures::CaptionScript s = four_channels();
    const struct {
        CcChannel channel;
        const char* expected;
    } rows[] = {
        {CcChannel::Cc1, "[ONE] 20-40\n"},
        {CcChannel::Cc2, "[TWO] 22-42\n"},
        {CcChannel::Cc3, "[THREE] 30-50\n"},
        {CcChannel::Cc4, "[FOUR] 32-52\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.channel) + 1);
        // Data field 0 works for CC3 and CC4 too, because the filter marks the field-2 triplets it
        // keeps as field 1.
        EXPECT_EQ(describe(fixtures::DecodeCc608(filtered(s, row.channel), 0)), row.expected);
    }
}

}  // namespace
