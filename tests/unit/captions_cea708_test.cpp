// SPDX-License-Identifier: LGPL-2.1-or-later
// The CEA-708 decoder against texts written by hand, fed what our DTVCC writer makes of a
// service's commands, a picture's triplets at a time (one picture a tick, 25 ticks a second).
#include "cea708_decoder.h"
#include "fixtures/cea708.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::Cea708Commands;
using fixtures::Cea708WindowDefinition;
using fixtures::CaptionScript;
using fixtures::Dtvcc;

// Turns caption commands into DTVCC packets, lays them out over the pictures of a script, feeds
// the decoder picture by picture and compares the changes it reports. Most cases are rows of a
// table: a row fills a Steps, decode() collects each change with its picture, and describe() makes
// text of both sides. The Packets tests keep the packets in hand, so that they can drop, cut or
// mix them. The last two drive a decoder directly, for reset and for the switch to another
// service.
constexpr int kPictures = 40;
// Ticks are what turns a delay into pictures. DLY counts tenths of a second, so delay(4) is 0.4 s
// or 10 ticks.
constexpr int kTicksPerSecond = 25;

// A change: from this picture on, this text shows. An empty text means that the captions went
// away.
struct Shown {
    int64_t picture;
    std::string text;
    bool operator==(const Shown& o) const { return picture == o.picture && text == o.text; }
};

// Puts the text in brackets so that an empty one and spaces at the edges can be seen: a change to
// nothing at picture 9 reads "9 []". No changes at all give an empty string.
std::string describe(const std::vector<Shown>& shown) {
    std::string out;
    for (const Shown& s : shown) out += std::to_string(s.picture) + " [" + s.text + "]\n";
    return out;
}

// Lays out three bytes a triplet, which is why the callers pass size() / 3 as the count. The
// picture must lie within the script.
std::vector<uint8_t> picture_bytes(const CaptionScript& script, int picture) {
    std::vector<uint8_t> bytes;
    for (const fixtures::CcTriplet& t : script.per_picture[static_cast<size_t>(picture)])
        bytes.insert(bytes.end(), {t.header, t.byte1, t.byte2});
    return bytes;
}

std::vector<Shown> decode(const CaptionScript& script, int service, uint64_t* lost = nullptr) {
    captions::Cea708Decoder d(service, kTicksPerSecond);
    std::vector<Shown> out;
    captions::CaptionChange c;
    // Goes through pictures without a step as well, because time has to move on for a delay to run
    // out.
    for (int p = 0; p < script.pictures; ++p) {
        const std::vector<uint8_t> bytes = picture_bytes(script, p);
        // The picture number is the time given to the decoder. Changes are fetched after each feed
        // until there are none left.
        d.feed(bytes.data(), bytes.size() / 3, p);
        while (d.next_change(c)) out.push_back({c.time, c.text});
    }
    if (lost) *lost = d.lost_packets();
    return out;
}

// The defaults suit a case with a single window; priority and down matter where several are
// visible and their order is tested.
Cea708WindowDefinition visible(int rows = 2, int priority = 0, int down = 90) {
    Cea708WindowDefinition w;
    w.visible = true;
    w.rows = rows;
    w.priority = priority;
    w.anchor_down = down;
    return w;
}
// The default definition is not visible, which the pop-on rows build on: text written into such a
// window makes no change.
const Cea708WindowDefinition kHidden{};

// A script of service-1 steps, each one packet in its picture (in picture order).
struct Steps {
    CaptionScript script{kPictures};
    // One writer for the whole script, so that the packet numbers run on from step to step; the
    // decoder takes a gap in them for a loss.
    Dtvcc dtvcc;
    Steps& at(int picture, const Cea708Commands& c, int service = 1) {
        fixtures::PutDtvcc(script, picture, dtvcc.packets(service, c), 100);
        return *this;
    }
};

// The name also becomes the test's name, with other characters than letters and digits turned into
// underscores, so two names must still differ after that.
struct Row {
    const char* name;
    std::function<void(Steps&)> steps;
    std::vector<Shown> expected;
};

std::vector<Row> rows() {
    return {
        {"pop-on: a hidden window written, shown, hidden",
         [](Steps& s) {
             // Windows are chosen by a bit map, so 0x01 means window 0. Defining and writing it
             // give no change while it is hidden; the first one comes with the display at picture
             // 5.
             s.at(0, Cea708Commands().define_window(0, kHidden))
                 .at(1, Cea708Commands().pen_location(0, 0).text("HELLO").carriage_return().text("WORLD"))
                 .at(5, Cea708Commands().display_windows(0x01))
                 .at(9, Cea708Commands().hide_windows(0x01));
         },
         {{5, "HELLO\\NWORLD"}, {9, ""}}},
        {"pop-on: two windows toggled in turn",
         [](Steps& s) {
             // 0x03 flips both windows: at picture 5 ONE goes and TWO comes, at 7 the reverse, now
             // with the text written meanwhile. Defining a window also makes it the current one,
             // so a window has to be chosen again before " AGAIN".
             s.at(0, Cea708Commands().define_window(0, kHidden).text("ONE"))
                 .at(1, Cea708Commands().define_window(1, kHidden).text("TWO"))
                 .at(3, Cea708Commands().toggle_windows(0x01))
                 .at(5, Cea708Commands().toggle_windows(0x03))
                 .at(6, Cea708Commands().set_current_window(0).text(" AGAIN"))  // hidden: no change
                 .at(7, Cea708Commands().toggle_windows(0x03))
                 .at(8, Cea708Commands().delete_windows(0x01).text("LOST"));  // no current window left
         },
         {{3, "ONE"}, {5, "TWO"}, {7, "ONE AGAIN"}, {8, ""}}},
        {"paint-on: a visible window written a character a picture",
         [](Steps& s) {
             // After the backspace the pen is at column 2 and clearing does not move it, so AFTER
             // starts there. The empty cells before it do not appear in the text.
             s.at(0, Cea708Commands().define_window(0, visible()));
             for (int i = 0; i < 3; ++i) s.at(1 + i, Cea708Commands().text(std::string(1, "HI!"[i])));
             s.at(4, Cea708Commands().backspace())
                 .at(5, Cea708Commands().end_of_text().raw({0x00}))  // ETX and NUL show nothing new
                 .at(6, Cea708Commands().clear_windows(0x01))
                 .at(7, Cea708Commands().text("AFTER"));  // the pen stays where it was
         },
         {{1, "H"}, {2, "HI"}, {3, "HI!"}, {4, "HI"}, {6, ""}, {7, "AFTER"}}},
        {"roll-up: a carriage return on the last row scrolls",
         [](Steps& s) {
             // With two rows, the return at picture 2 moves TWO up and leaves the last row empty.
             // At picture 4 two returns push out TWO and THREE, and FOUR stands alone, as an empty
             // row adds no \N.
             s.at(0, Cea708Commands().define_window(0, visible(2)).text("ONE"))
                 .at(1, Cea708Commands().carriage_return().text("TWO"))
                 .at(2, Cea708Commands().carriage_return())
                 .at(3, Cea708Commands().text("THREE"))
                 .at(4, Cea708Commands().carriage_return().carriage_return().text("FOUR"));
         },
         {{0, "ONE"}, {1, "ONE\\NTWO"}, {2, "TWO"}, {3, "TWO\\NTHREE"}, {4, "FOUR"}}},
        {"a window made smaller keeps its rows up to the pen",
         [](Steps& s) {
             // The pen is on the third row when the window shrinks to two, so A is dropped and B
             // and C stay. The next return already scrolls, which shows that the pen is on the new
             // last row.
             Cea708WindowDefinition same = visible(2);
             same.pen_style = 0;
             s.at(0, Cea708Commands().define_window(0, visible(3)).text("A").carriage_return().text("B").carriage_return().text("C"))
                 .at(1, Cea708Commands().define_window(0, same))
                 .at(2, Cea708Commands().carriage_return().text("D"));
         },
         {{0, "A\\NB\\NC"}, {1, "B\\NC"}, {2, "C\\ND"}}},
        {"two windows visible at once: priority first, then the anchor from the top",
         [](Steps& s) {
             // The lower priority number comes first, so HIGH leads although it sits lowest on the
             // picture. The two windows of priority 2 are then ordered by their anchors, 5 before
             // 10. 0x02 hides window 1.
             s.at(0, Cea708Commands().define_window(0, visible(1, 2, 10)).text("LOW FIRST ROW"))
                 .at(1, Cea708Commands().define_window(1, visible(1, 1, 80)).text("HIGH"))
                 .at(2, Cea708Commands().define_window(2, visible(1, 2, 5)).text("LOW TOP"))
                 .at(3, Cea708Commands().hide_windows(0x02));
         },
         {{0, "LOW FIRST ROW"}, {1, "HIGH\\NLOW FIRST ROW"}, {2, "HIGH\\NLOW TOP\\NLOW FIRST ROW"},
          {3, "LOW TOP\\NLOW FIRST ROW"}}},
        {"G0, G1, G2 and G3, the music note; unknown codes as underscores",
         [](Steps& s) {
             // Of the raw codes, the first three each give one underscore, the last of them taking
             // its two bytes along. The next two give a space and a no-break space, and the bar
             // after them keeps both from being spaces at the end of a row.
             s.at(0, Cea708Commands()
                         .define_window(0, visible())
                         .text("\u266A caf\u00E9 \u00BD\u2026\u2122 \u201Cq\u201D \u2018s\u2019 \u2022\u2588")
                         .carriage_return()
                         .text("\u250C\u2500\u2510\u2502\u2514\u2518 \u215B\u215C\u215D\u215E \u33C4 \u0160\u0161\u0152\u0153\u0178\u2120")
                         .raw({0x10, 0x40})
                         .raw({0x10, 0xA5})
                         .raw({0x18, 0x4E, 0x00})
                         .raw({0x10, 0x20})
                         .raw({0x10, 0x21})
                         .text("|"));
         },
         {{0, "\u266A caf\u00E9 \u00BD\u2026\u2122 \u201Cq\u201D \u2018s\u2019 \u2022\u2588\\N"
              "\u250C\u2500\u2510\u2502\u2514\u2518 \u215B\u215C\u215D\u215E \u33C4 \u0160\u0161\u0152\u0153\u0178\u2120___ \u00A0|"}}},
        {"italics as a SubRip cue's, spaces do not break a run, rows do not close it",
         [](Steps& s) {
             // The two spaces after END are dropped from the row's end, and the italics run on
             // across the break into NEXT, so a single \i0 closes both.
             s.at(0, Cea708Commands()
                         .define_window(0, visible(3))
                         .pen_attributes(true)
                         .text("IT IS")
                         .pen_attributes(false)
                         .text(" PLAIN ")
                         .pen_attributes(true)
                         .text("END  ")
                         .carriage_return()
                         .text("NEXT"));
         },
         {{0, "{\\i1}IT IS{\\i0} PLAIN {\\i1}END\\NNEXT{\\i0}"}}},
        {"C0: HCR erases the row, FF the window; spaces and pen moves placed on the grid",
         [](Steps& s) {
             // Z is written at column 3 and W at column 0 of the same row, so the cells between
             // read as two spaces: "W  Z". The row above it is empty and left out. The two spaces
             // written at picture 4 alter nothing that shows, so there is no entry for it.
             s.at(0, Cea708Commands().define_window(0, visible(3)).text("ABC").carriage_return().text("DEF"))
                 .at(1, Cea708Commands().home_return().text("X"))
                 .at(2, Cea708Commands().form_feed().text("Y"))
                 .at(3, Cea708Commands().pen_location(2, 3).text("Z").pen_location(2, 0).text("W"))
                 .at(4, Cea708Commands().pen_location(0, 5).text("  "));
         },
         {{0, "ABC\\NDEF"}, {1, "ABC\\NX"}, {2, "Y"}, {3, "Y\\NW  Z"}}},
        {"a long row goes on in the next",
         [](Steps& s) { s.at(0, Cea708Commands().define_window(0, visible(2)).text(std::string(45, 'A'))); },
         {{0, std::string(42, 'A') + "\\NAAA"}}},
        {"C2, C3 and reserved codes are skipped with their parameters",
         [](Steps& s) {
             // Each code is followed by as many x bytes as its range has parameters, and 0x95
             // gives its number in the byte after it, here 3. Skipping too few would show an x and
             // skipping too many would swallow what follows, so a bare AB proves the counts.
             s.at(0, Cea708Commands()
                         .define_window(0, visible())
                         .text("A")
                         .raw({0x10, 0x05})
                         .raw({0x10, 0x0A, 'x'})
                         .raw({0x10, 0x12, 'x', 'x'})
                         .raw({0x10, 0x1B, 'x', 'x', 'x'})
                         .raw({0x10, 0x85, 'x', 'x', 'x', 'x'})
                         .raw({0x10, 0x8A, 'x', 'x', 'x', 'x', 'x'})
                         .raw({0x10, 0x95, 0x03, 'x', 'x', 'x'})
                         .raw({0x11, 'x'})
                         .raw({0x1B, 'x', 'x'})
                         .raw({0x93})
                         .pen_color()
                         .window_attributes()
                         .text("B"));
         },
         {{0, "AB"}}},
        {"a command cut across packets completes in the next",
         [](Steps& s) {
             // A window definition has six parameter bytes. Two arrive at picture 0 and four at
             // picture 1, so the window exists only then and OK is its first text.
             s.at(0, Cea708Commands().raw({0x98, 0x20, 0x80 | 90}))
                 .at(1, Cea708Commands().raw({10, 0x61, 31, 0x09}).text("OK"));
         },
         {{1, "OK"}}},
        {"DLY holds the commands back until its time",
         [](Steps& s) {
             // The delay starts at picture 1 and lasts 10 ticks, so it ends at 11. The "!" that
             // arrives at 3 has to wait behind the held text, and both appear in one change.
             s.at(0, Cea708Commands().define_window(0, visible()).text("NOW"))
                 .at(1, Cea708Commands().delay(4).text(" LATER"))
                 .at(3, Cea708Commands().text("!"));
         },
         {{0, "NOW"}, {11, "NOW LATER!"}}},
        {"DLC ends a delay on arrival",
         [](Steps& s) {
             // A delay of 10 s is 250 pictures and outlasts the script, so only the cancel can
             // release the text. It acts at once although it stands behind " TOO", and what was
             // held is then carried out in order.
             s.at(0, Cea708Commands().define_window(0, visible()))
                 .at(1, Cea708Commands().delay(100).text("HELD"))
                 .at(3, Cea708Commands().text(" TOO").delay_cancel());
         },
         {{3, "HELD TOO"}}},
        {"RST during a delay drops what it held",
         [](Steps& s) {
             // The reset takes the old window with it as well, so the new text needs a definition
             // of its own.
             s.at(0, Cea708Commands().define_window(0, visible()).text("GONE"))
                 .at(1, Cea708Commands().delay(100).text(" HELD"))
                 .at(3, Cea708Commands().reset().define_window(1, visible()).text("NEW"));
         },
         {{0, "GONE"}, {3, "NEW"}}},
        {"a full input buffer ends a delay",
         [](Steps& s) {
             // The delay alone would last 500 pictures, and 130 letters are more than the input
             // buffer holds. They fill three rows of 42 and leave 4 on the last of the four.
             s.at(0, Cea708Commands().define_window(0, visible(4)))
                 .at(1, Cea708Commands().delay(200).text(std::string(130, 'A')));
         },
         {{1, std::string(42, 'A') + "\\N" + std::string(42, 'A') + "\\N" + std::string(42, 'A') + "\\N" + std::string(4, 'A')}}},
        {"RST mid-block: the commands after it are carried out",
         [](Steps& s) {
             // OLD turns into NEW in one change: the empty screen between the two is not reported.
             s.at(0, Cea708Commands().define_window(0, visible()).text("OLD"))
                 .at(1, Cea708Commands().reset().define_window(0, visible()).text("NEW"));
         },
         {{0, "OLD"}, {1, "NEW"}}},
    };
}

class Cea708 : public ::testing::TestWithParam<Row> {};

TEST_P(Cea708, ServiceShowsWhatTheRowExpects) {
    Steps steps;
    GetParam().steps(steps);
    // Comparing the descriptions prints the two lists of changes when they differ.
    EXPECT_EQ(describe(decode(steps.script, 1)), describe(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, Cea708, ::testing::ValuesIn(rows()), [](const ::testing::TestParamInfo<Row>& row) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores here. The cast is needed because
    // isalnum is undefined for a negative char.
    for (const char* p = row.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Packet by packet, with some left out or cut short.
struct Packets {
    CaptionScript script{kPictures};
    Dtvcc dtvcc;
    // Builds and numbers a packet without sending it; only put() places it in a picture.
    std::vector<std::vector<fixtures::CcTriplet>> next(const Cea708Commands& c) { return dtvcc.packet_list({{1, c}}); }
    void put(int picture, const std::vector<fixtures::CcTriplet>& triplets) { fixtures::PutDtvcc(script, picture, triplets, 100); }
};

TEST(Cea708Packets, ALostPacketCostsThatPacketOnly) {
    Packets p;
    p.put(0, p.next(Cea708Commands().define_window(0, visible()).text("A"))[0]);
    // Taking this packet uses up its number, so the decoder meets a gap when the next one arrives.
    // The window and its A survive that, and C follows directly.
    p.next(Cea708Commands().text("B"));  // never sent
    p.put(2, p.next(Cea708Commands().text("C"))[0]);
    uint64_t lost = 0;
    EXPECT_EQ(describe(decode(p.script, 1, &lost)), describe({{0, "A"}, {2, "AC"}}));
    EXPECT_EQ(lost, 1u);
}

TEST(Cea708Packets, APacketCutShortKeepsItsWholeBlocks) {
    Packets p;
    p.put(0, p.next(Cea708Commands().define_window(0, visible())).at(0));
    // 31 letters fill the first block, XYZ go into a second one, whose end never comes.
    std::vector<fixtures::CcTriplet> cut = p.next(Cea708Commands().text("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234XYZ")).at(0);
    // Takes away the last triplet and with it the end of the second block.
    cut.pop_back();
    p.put(1, cut);
    p.put(2, p.next(Cea708Commands().text("!")).at(0));
    uint64_t lost = 0;
    // Nothing shows at picture 1, because the cut packet stays open until the next one starts.
    // Then its whole first block is carried out, and the "!" joins it in the same change. The
    // numbers run on without a gap, so no packet counts as lost.
    EXPECT_EQ(describe(decode(p.script, 1, &lost)), describe({{2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234!"}}));
    EXPECT_EQ(lost, 0u);
}

TEST(Cea708Packets, EachServiceSeesItsOwnBlocksOnly) {
    Packets p;
    auto window = [](const char* text) { return Cea708Commands().define_window(0, visible()).text(text); };
    // All four services share the picture. Services 9 and 63 lie above 6 and so need the extended
    // block header of DTVCC.
    p.put(0, p.dtvcc.packets({{2, window("TWO")}, {9, window("NINE")}, {1, window("ONE")}, {63, window("LAST")}}));
    for (auto [service, text] : std::vector<std::pair<int, const char*>>{{1, "ONE"}, {2, "TWO"}, {9, "NINE"}, {63, "LAST"}}) {
        SCOPED_TRACE(service);
        EXPECT_EQ(describe(decode(p.script, service)), describe({{0, text}}));
    }
    // A service that sends nothing gives no changes, not an empty one.
    EXPECT_EQ(describe(decode(p.script, 3)), "");
}

// 608 pairs, invalid slots and data triplets without a packet start are no DTVCC packets.
TEST(Cea708Packets, OtherTripletsAreSkipped) {
    Packets p;
    // The header's low two bits give the type and the bit above them says whether the pair is
    // valid: 0xFC and 0xFD are the two 608 fields, 0xFE is packet data and 0xFA the same type
    // marked invalid.
    std::vector<fixtures::CcTriplet> noise = {{0xFC, 0x94, 0x20}, {0xFD, 0x15, 0x20}, {0xFE, 0x21, 0x41}, {0xFA, 0x00, 0x00}};
    p.put(0, noise);
    std::vector<fixtures::CcTriplet> packet = p.next(Cea708Commands().define_window(0, visible()).text("OK")).at(0);
    // Padding of the DTVCC channel (cc_valid 0) inside a packet neither ends nor breaks it.
    packet.insert(packet.begin() + 1, {0xFA, 0x00, 0x00});
    p.put(1, packet);
    EXPECT_EQ(describe(decode(p.script, 1)), describe({{1, "OK"}}));
}

TEST(Cea708Decoder, ResetForgetsWindowsPacketsAndChanges) {
    Packets p;
    p.put(0, p.next(Cea708Commands().define_window(0, visible()).text("A")).at(0));
    std::vector<fixtures::CcTriplet> half = p.next(Cea708Commands().text("BCDEFGH")).at(0);
    // Two triplets of the packet leave it open, with data still to come, when the reset arrives.
    half.resize(2);
    p.put(1, half);
    captions::Cea708Decoder d(1, kTicksPerSecond);
    // Changes are deliberately left in the decoder here, so that the reset has one to discard.
    for (int picture = 0; picture < 2; ++picture) {
        const std::vector<uint8_t> bytes = picture_bytes(p.script, picture);
        d.feed(bytes.data(), bytes.size() / 3, picture);
    }
    // The letters of the open packet are not carried out yet.
    EXPECT_EQ(d.shown(), "A");
    d.reset();
    EXPECT_EQ(d.shown(), "");
    captions::CaptionChange c;
    EXPECT_FALSE(d.next_change(c));
    // The rest of the open packet, then text for a window that no longer exists.
    const std::vector<uint8_t> rest = {0xFE, 'X', 'Y', 0xFE, 'Z', 'W'};
    // The count is in triplets. Had the open packet survived the reset, these would have gone on
    // filling it.
    d.feed(rest.data(), 2, 5);
    EXPECT_FALSE(d.next_change(c));
    // The service chosen in the constructor outlives a reset.
    EXPECT_EQ(d.service(), 1);
}

// A track change to another service of the same stream: what the first showed goes with it.
TEST(Cea708Decoder, SelectFollowsAnotherServiceFromThere) {
    Packets p;
    auto window = [](const char* text) { return Cea708Commands().define_window(0, visible()).text(text); };
    p.put(0, p.dtvcc.packets({{1, window("ONE")}, {2, window("TWO")}}));
    p.put(1, p.dtvcc.packets({{1, Cea708Commands().text("+")}, {2, Cea708Commands().text("+")}}));
    // Without arguments the decoder follows service 1.
    captions::Cea708Decoder d;
    EXPECT_EQ(d.service(), 1);
    std::vector<uint8_t> bytes = picture_bytes(p.script, 0);
    d.feed(bytes.data(), bytes.size() / 3, 0);
    EXPECT_EQ(d.shown(), "ONE");
    // What ONE showed must be gone after this, although its window was never hidden or deleted.
    d.select(2, kTicksPerSecond);
    bytes = picture_bytes(p.script, 1);
    d.feed(bytes.data(), bytes.size() / 3, 1);
    // Service 2's window was defined before the change: its text shows from the next definition.
    EXPECT_EQ(d.shown(), "");
    EXPECT_EQ(d.service(), 2);
}

}  // namespace
