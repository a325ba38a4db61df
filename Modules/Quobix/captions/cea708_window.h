// SPDX-License-Identifier: LGPL-2.1-or-later
// One CEA-708 caption window as text: a grid of cells the pen writes into, and the window
// attributes that decide what shows and in which order. Positions, colours, borders, fonts,
// print and scroll directions are read elsewhere and not kept: the text goes out left to right,
// rows scrolling up, as nearly every caption service sends it.
#ifndef QUOBIX_CAPTIONS_CEA708_WINDOW_H
#define QUOBIX_CAPTIONS_CEA708_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace captions {

// A window holds at most 15 rows of 42 columns (a 16:9 service's widest); a pen that runs past
// the last column goes on in the next row.
constexpr int kCea708MaxRows = 15;
constexpr int kCea708MaxColumns = 42;

// One cell: a Unicode code point (0: nothing written) and the pen's italics when it was written.
struct Cea708Cell {
    uint32_t code;
    bool italic;
};

// Zero-filled is a window that is not defined.
struct Cea708Window {
    bool defined;
    bool visible;
    uint8_t priority;       // 0 shows in front of 7
    uint16_t anchor_down;   // the anchor's vertical place, in thousandths of the screen's height
    uint16_t anchor_across; // and horizontal, in thousandths of its width
    uint8_t rows;           // as defined, 1 to 15: a carriage return on the last row scrolls
    uint8_t pen_row, pen_column;
    bool italic;            // the pen's attribute
    uint8_t row_end[kCea708MaxRows];  // 1 + the last column written in each row, 0 when empty
    Cea708Cell cells[kCea708MaxRows][kCea708MaxColumns];
};

// DefineWindow's six parameter bytes. A window not yet defined starts empty with its pen at
// the origin; a defined one keeps its text (what a smaller row count leaves out goes, the rows
// above the pen first) and, unless the pen style is 0, takes the style's pen attributes.
void cea708_window_define(Cea708Window& w, const uint8_t params[6]);
// Back to not defined.
void cea708_window_delete(Cea708Window& w);

// The text operations; none of them needs the window to be visible.
void cea708_window_write(Cea708Window& w, uint32_t code);
void cea708_window_clear(Cea708Window& w);             // ClearWindows: text only, the pen stays
void cea708_window_backspace(Cea708Window& w);
void cea708_window_carriage_return(Cea708Window& w);   // next row, or scroll on the last
void cea708_window_home_return(Cea708Window& w);       // HCR: the row erased, pen at its start
void cea708_window_form_feed(Cea708Window& w);         // all erased, pen at the origin
void cea708_window_set_pen(Cea708Window& w, int row, int column);

// Whether any cell of w holds a character.
bool cea708_window_has_text(const Cea708Window& w);

// Appends w's text to out: its rows with text, each from its first cell written to its last
// one that is not a space, cells never written inside a row as spaces, rows after text already
// in out preceded by "\N". Italic runs are marked {\i1} ... {\i0} as a SubRip cue's are in a
// text sample, the spaces around a run left outside it; italic tracks the mark open at the end
// of out (a run goes on over a row's end).
void cea708_window_text(const Cea708Window& w, std::string& out, bool& italic);

// Ends the marks cea708_window_text left open.
void cea708_text_close(std::string& out, bool& italic);

}  // namespace captions

#endif
