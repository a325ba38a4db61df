// SPDX-License-Identifier: LGPL-2.1-or-later
// One CEA-608 caption channel as a screen: the displayed and the non-displayed memory of 15 rows
// of 32 cells, the caption mode (pop-on, paint-on, roll-up) and the cursor, driven one byte pair
// at a time. It reads the pairs of one channel as the channel filter passes them (the first
// channel's control codes; a second channel's rewritten so), parity bits still on.
//
// What shows is written out as FFmpeg's EIA-608 decoder writes a screen, so that a caption
// reads the same whichever of the two decoded it: each row with text as
// "{\an7}{\pos(x,y)}" and its characters, italics, underline and colour as ASS override tags,
// leading spaces beyond the rows' shared indent as "\h", rows joined by "\N". Where that
// decoder departs from CEA-608 this one follows CEA-608:
//  - a character past the last column replaces the one in the last column (FFmpeg drops it);
//  - backspace erases the character left of the cursor (FFmpeg ignores it);
//  - a character written inside a row replaces that cell only (FFmpeg cuts the row after it);
//  - a preamble address code's indent and a tab offset move the cursor and write nothing;
//  - a carriage return rolls the roll-up window only, and a roll-up command that starts
//    roll-up mode erases the screen; a preamble address code naming another base row moves the
//    roll-up window there;
//  - a control code sent twice in a row counts once (a third time counts again).
// Background attribute codes and flash are ignored, as FFmpeg's decoder does.
#ifndef QUOBIX_CAPTIONS_CEA608_SCREEN_H
#define QUOBIX_CAPTIONS_CEA608_SCREEN_H

#include <cstdint>
#include <string>

namespace captions {

constexpr int kCea608Rows = 15;
constexpr int kCea608Columns = 32;

enum class Cea608Mode : uint8_t { PopOn, PaintOn, RollUp };

// One cell: code 0 when nothing is written there, else the character set in the high byte
// (0 basic, 1 special, 2 and 3 the extended sets) and the character's byte in the low one; the
// pen's colour and font when it was written.
struct Cea608Cell {
    uint16_t code;
    uint8_t color;
    uint8_t font;
};

struct Cea608Memory {
    Cea608Cell cells[kCea608Rows][kCea608Columns];
};

// Zero-filled (or reset) is a channel's start: pop-on mode, nothing on either memory. A stream
// that begins with an erase or an end of caption is a pop-on stream (the channel filter lets
// it through so); a roll-up or paint-on one names its mode first.
struct Cea608Screen {
    Cea608Memory memory[2];
    uint8_t displayed; // which memory shows
    Cea608Mode mode;
    uint8_t roll_rows; // roll-up window height, 2 to 4
    uint8_t row;       // the cursor (in roll-up mode: the base row)
    uint8_t column;    // 0 to 32; at 32 a character replaces the last column's
    uint8_t color, font;
    uint8_t last_control[2];
    bool control_pending; // last_control was the previous pair: the same again is its repeat
};

void cea608_screen_reset(Cea608Screen& s);

// One byte pair of the channel (parity bits on). A first byte with a parity error makes the
// pair two characters, the first a solid block; a character with a parity error shows as the
// block too; a control code whose second byte fails parity is dropped. Returns whether what
// shows may have changed (the displayed memory was written, erased, rolled or swapped).
bool cea608_screen_apply(Cea608Screen& s, uint8_t first, uint8_t second);

// What shows, in the form described above ("" when nothing does).
void cea608_screen_text(const Cea608Screen& s, std::string& out);

}  // namespace captions

#endif
