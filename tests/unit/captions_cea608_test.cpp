// SPDX-License-Identifier: LGPL-2.1-or-later
// The CEA-608 screen, pair by pair. Where CEA-608 and FFmpeg's EIA-608 decoder agree, every
// screen that decoder hands over (real-time mode, one pair a packet) must read exactly as ours
// after the same pair: the text hosts have always received. Where they part, CEA-608's rules by
// hand.
#include "cea608_screen.h"
#include "fixtures/captioned_video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

using namespace fixtures::cea608;

// Runs byte pairs through the CEA-608 screen and compares the text it shows. The agreement tests
// send the same pairs to FFmpeg's decoder and to ours and compare at the pairs where FFmpeg hands
// over a screen. The hand-written cases look only at the screen after their last pair, through
// shown(). The last two tests call the screen directly, for broken parity and for the return value
// of cea608_screen_apply. Pairs are written as 7-bit codes and get their parity just before
// decoding.
const Pair kRow14{kCtl, 0x50}, kRow14Indent8{kCtl, 0x54}, kRow15Indent4{kCtl, 0x72}, kRow1Yellow{0x11, 0x4A},
    kRow2ItalicUnderline{0x11, 0x6F}, kRow12{0x13, 0x50}, kRow11{0x10, 0x50};

// CEA-608 bytes carry odd parity in bit 7. 'A' is 0x41 with two bits set, so it becomes 0xC1; 'C'
// is 0x43 with three and stays as it is.
Pair with_parity(Pair p) { return {fixtures::Cea608Parity(p.first), fixtures::Cea608Parity(p.second)}; }

// The text field of the line FFmpeg's decoder writes (eight fields before it).
std::string dialogue_text(const char* line) {
    // Steps past eight commas and returns the rest whole, so commas in the caption survive:
    // "0,0,Default,,0,0,0,,A, B" gives "A, B". A line with fewer commas gives an empty text.
    const char* at = line;
    for (int f = 0; f < 8 && at; ++f) {
        at = std::strchr(at, ',');
        if (at) ++at;
    }
    return at ? at : "";
}

// FFmpeg's decoder in real-time mode on a clock of one second a pair, so that it hands over a
// screen at every pair that changes it: for each pair, the screen handed over, if any.
std::vector<std::pair<size_t, std::string>> ffmpeg_screens(const Pairs& pairs) {
    std::vector<std::pair<size_t, std::string>> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_EIA_608);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Makes a timestamp count whole seconds. Real-time mode leaves a minimum time between two
    // screens, which a second a pair exceeds.
    ctx->pkt_timebase = {1, 1};
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "real_time", 1, 0);
    // Field 0 is the first field, the one the triplet header below announces.
    av_dict_set_int(&options, "data_field", 0, 0);
    EXPECT_EQ(avcodec_open2(ctx, codec, &options), 0);
    // avcodec_open2 leaves the options it did not use in the dictionary, which remains the
    // caller's to free.
    av_dict_free(&options);
    AVPacket* pkt = av_packet_alloc();
    // FFmpeg requires zeroed padding behind the payload, as its readers may run past the end. The
    // packet only points at this array and does not own it.
    uint8_t triplet[3 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair p = with_parity(pairs[i]);
        // The five high bits are markers, the next says that the pair is valid, and the low two,
        // 00, stand for field 1.
        triplet[0] = 0xFC;
        triplet[1] = p.first;
        triplet[2] = p.second;
        pkt->data = triplet;
        pkt->size = 3;
        pkt->pts = pkt->dts = static_cast<int64_t>(i + 1);
        AVSubtitle sub{};
        int got = 0;
        EXPECT_GE(avcodec_decode_subtitle2(ctx, &sub, &got, pkt), 0);
        if (got) {
            // A screen without rectangles is an empty one and is recorded as "", the text our
            // screen gives when nothing shows. The subtitle's memory is the caller's once got is
            // set.
            out.push_back({i, sub.num_rects ? dialogue_text(sub.rects[0]->ass) : ""});
            avsubtitle_free(&sub);
        }
    }
    // The packet lets go of the stack array before it is freed.
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// Ours after each pair (parity added as a stream carries it).
std::vector<std::string> our_screens(const Pairs& pairs) {
    captions::Cea608Screen screen;
    // A screen has to be reset before its first pair; the other tests do the same.
    captions::cea608_screen_reset(screen);
    std::vector<std::string> out;
    for (const Pair& raw : pairs) {
        const Pair p = with_parity(raw);
        captions::cea608_screen_apply(screen, p.first, p.second);
        // One entry a pair, even where nothing changed, so that the index of a pair in
        // ffmpeg_screens finds our screen after that same pair.
        out.emplace_back();
        captions::cea608_screen_text(screen, out.back());
    }
    return out;
}

// The list must not be empty, as back() needs an element.
std::string shown(const Pairs& pairs) { return our_screens(pairs).back(); }

struct Agreement {
    const char* name;
    Pairs pairs;
};

// Every stream begins with its mode command: FFmpeg's decoder starts in roll-up mode, ours in
// pop-on (what the channel filter lets through makes either right).
const Agreement kAgreements[] = {
    {"pop-on, two rows, the second indented", Cat({{kRcl, kRcl, kEnm, kEnm, kRow14, kRow14}, Text("FIRST ROW"),
                                                   {kRow15Indent4, kRow15Indent4}, Text("SECOND"), {kEoc, kEoc}})},
    {"pop-on, both rows indented: the shared indent goes, the rest is \\h",
     Cat({{kRcl, kEnm, kRow14Indent8}, Text("ABOVE"), {kRow15Indent4}, Text("BELOW"), {kEoc}})},
    {"pop-on, colours, italics and underline from preamble and mid-row codes",
     Cat({{kRcl, kEnm, kRow1Yellow}, Text("YELLOW"), {{0x11, 0x2E}}, Text("ITALIC"), {{0x11, 0x21}}, Text("UL"),
          {kRow2ItalicUnderline}, Text("BOTH"), {{0x11, 0x28}}, Text("RED"), {kEoc}})},
    {"special and extended characters, the basic set's own glyphs",
     Cat({{kRcl, kEnm, kRow15}, Text("caf"), {{'e', 0}, {0x12, 0x21}}, Text(" "), {{0x11, 0x37}},
          Text("' * \\ ^ _ ` { | } ~"), {{0x13, 0x34}, {0x11, 0x30}, kEoc}})},
    {"a second caption swaps in; an erase clears",
     Cat({{kRcl, kEnm, kRow15}, Text("ONE"), {kEoc, kEnm, kRow12}, Text("TWO"), {kEoc, kEdm}})},
    {"paint-on, pair by pair", Cat({{kRdc, kRdc, kRow11}, Text("PAINTED ON"), {kRow12}, Text("AND MORE"), {kEdm}})},
    {"roll-up, three rows", Cat({{kRu3, kRu3, kRow15}, Text("ONE"), {kCr, kCr, kRow15}, Text("TWO"), {kCr, kRow15},
                                 Text("THREE")})},
    {"a row filled to its 32nd column", Cat({{kRdc, kRow15}, Text("0123456789ABCDEFGHIJKLMNOPQRSTUV")})},
};

class Cea608Agreement : public ::testing::TestWithParam<Agreement> {};

TEST_P(Cea608Agreement, EveryScreenFfmpegHandsOverReadsAsOurs) {
    const auto theirs = ffmpeg_screens(GetParam().pairs);
    const auto ours = our_screens(GetParam().pairs);
    // A decoder that hands over nothing would otherwise pass without one comparison.
    ASSERT_FALSE(theirs.empty());
    // Pairs at which FFmpeg stays silent are not compared.
    for (const auto& [at, text] : theirs) EXPECT_EQ(ours[at], text) << "after pair " << at;
}

// The rows' names hold spaces and punctuation, which GoogleTest does not accept in a test name, so
// the index is used.
INSTANTIATE_TEST_SUITE_P(Screens, Cea608Agreement, ::testing::ValuesIn(kAgreements),
                         [](const ::testing::TestParamInfo<Agreement>& i) { return "case" + std::to_string(i.index); });

// The prefix of a row without indent: \an7 anchors the text at its top left, and each row higher
// takes 15 from y, from 243 for row 15 to 213 for row 13. These are plain pointers, so a literal
// has to become a std::string before it can be added.
constexpr const char* kRow15At0 = "{\\an7}{\\pos(38,243)}";
constexpr const char* kRow14At0 = "{\\an7}{\\pos(38,228)}";
constexpr const char* kRow13At0 = "{\\an7}{\\pos(38,213)}";

// Where FFmpeg's decoder departs from CEA-608.
TEST(Cea608Screen, FollowsCea608WhereFfmpegDoesNot) {
    // Ten digits and the letters A to V make exactly the 32 columns of a row, so substr(0, 31)
    // drops just the V.
    const std::string full = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    // Two of the cases traced. With the window moved by a preamble code, ONE has rolled from row
    // 15 to 14, and moving the base row up to 14 takes it to 13. With three carriage returns in a
    // row, the second is the repeat of the first and the third counts again: B rolls to row 14,
    // then out of the two-row window, which leaves nothing.
    struct Case {
        const char* name;
        Pairs pairs;
        std::string shown;
    } cases[] = {
        {"characters past the last column replace the last one", Cat({{kRdc, kRow15}, Text(full + "XYZ")}),
         kRow15At0 + full.substr(0, 31) + "Z"},
        {"an extended character at the last column replaces its stand-in",
         Cat({{kRdc, kRow15}, Text(full), {{0x12, 0x21}}}), kRow15At0 + full.substr(0, 31) + "\u00c9"},
        {"backspace erases the character left of the cursor", Cat({{kRdc, kRow15}, Text("CAT"), {kBs}, Text("R")}),
         kRow15At0 + std::string("CAR")},
        {"backspace at the row's start does nothing", Cat({{kRdc, kRow15}, {kBs}, Text("A")}), kRow15At0 + std::string("A")},
        {"backspace after the last column erases it", Cat({{kRdc, kRow15}, Text(full), {kBs}}),
         kRow15At0 + full.substr(0, 31)},
        {"a character inside a row replaces one cell", Cat({{kRdc, kRow15}, Text("ABCDEF"), {kRow15}, Text("XY")}),
         kRow15At0 + std::string("XYCDEF")},
        {"a carriage return rolls the top row out of a two-row window",
         Cat({{kRu2, kRow15}, Text("ONE"), {kCr, kRow15}, Text("TWO"), {kCr}}), kRow14At0 + std::string("TWO")},
        {"roll-up starts on an empty screen",
         Cat({{kRcl, kEnm, kRow15}, Text("POP"), {kEoc, kRu2, kRow15}, Text("ROLL")}), kRow15At0 + std::string("ROLL")},
        {"a preamble address code moves the roll-up window",
         Cat({{kRu2, kRow15}, Text("ONE"), {kCr, kRow14}}), kRow13At0 + std::string("ONE")},
        {"delete to end of row erases from the cursor on",
         Cat({{kRdc, kRow15}, Text("ABCDEF"), {kRow15, {0x17, 0x22}, kDer}}), kRow15At0 + std::string("AB")},
        {"a tab offset moves the cursor over cells it leaves as they are",
         Cat({{kRdc, kRow15}, Text("ABCD"), {kRow15, {0x17, 0x21}}, Text("X")}), kRow15At0 + std::string("AXCD")},
        {"cells never written inside a row read as spaces", Cat({{kRdc, kRow15}, Text("A"), {{0x17, 0x22}}, Text("B")}),
         kRow15At0 + std::string("A  B")},
        {"a carriage return outside roll-up mode does nothing", Cat({{kRdc, kRow15}, Text("STAY"), {kCr}}),
         kRow15At0 + std::string("STAY")},
        {"a control code twice counts once, a third time again",
         Cat({{kRu2, kRow15}, Text("A"), {kCr, kCr, kRow15}, Text("B"), {kCr, kCr, kCr}}), ""},
        {"a control code repeated after other data counts again",
         Cat({{kRdc, kRow15}, Text("AB"), {kBs}, Text("C"), {kBs}}), kRow15At0 + std::string("A")},
    };
    // Not fatal, so that one failing case does not hide the rest; the name tells which one it was.
    for (const Case& c : cases) EXPECT_EQ(shown(c.pairs), c.shown) << c.name;
}

TEST(Cea608Screen, ParityErrorsShowAsSolidBlocksOrDropTheControlCode) {
    captions::Cea608Screen s;
    captions::cea608_screen_reset(s);
    // Adds no parity, unlike the helper in the next test, so that each call can decide which byte
    // is broken.
    auto apply = [&s](Pair p) { return captions::cea608_screen_apply(s, p.first, p.second); };
    apply(with_parity(kRdc));
    apply(with_parity(kRow15));
    // Flipping bit 7 leaves the character's own bits intact and breaks only the parity. The good
    // byte of the pair still shows: this gives A and a block, the next pair a block and D.
    apply({fixtures::Cea608Parity('A'), fixtures::Cea608Parity('B') ^ 0x80}); // second byte broken
    apply({fixtures::Cea608Parity('C') ^ 0x80, fixtures::Cea608Parity('D')}); // first byte broken
    // A control code needs both bytes intact. Had this erase been carried out, the text read below
    // would be empty.
    EXPECT_FALSE(apply({fixtures::Cea608Parity(kCtl), fixtures::Cea608Parity(0x2C) ^ 0x80})); // an erase, broken
    std::string text;
    captions::cea608_screen_text(s, text);
    EXPECT_EQ(text, kRow15At0 + std::string("A\u2588\u2588D"));
}

TEST(Cea608Screen, SaysWhenWhatShowsMayHaveChanged) {
    captions::Cea608Screen s;
    captions::cea608_screen_reset(s);
    auto apply = [&s](Pair p) { p = with_parity(p); return captions::cea608_screen_apply(s, p.first, p.second); };
    EXPECT_FALSE(apply(kRcl));
    EXPECT_FALSE(apply(kRow15));
    // In pop-on mode characters go to the memory that is not displayed, so the visible screen
    // stays as it was until the next command swaps the two.
    EXPECT_FALSE(apply({'H', 'I'})); // loading off screen
    std::string text;
    EXPECT_TRUE(apply(kEoc));
    captions::cea608_screen_text(s, text);
    EXPECT_EQ(text, kRow15At0 + std::string("HI"));
    EXPECT_TRUE(apply(kEdm));
    // The same string is passed again: the call replaces its contents, or HI would still be there.
    captions::cea608_screen_text(s, text);
    EXPECT_EQ(text, "");
    // The mode change by itself shows nothing; in paint-on mode the single character that follows
    // is visible at once. Its second byte, 0, is filler.
    EXPECT_FALSE(apply(kRdc));
    EXPECT_TRUE(apply({'P', 0}));
}

} // namespace
