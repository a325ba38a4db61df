// SPDX-License-Identifier: LGPL-2.1-or-later
// A CEA-708 window's grid of text: the pen's moves, scrolling, and the text it shows.
#include "cea708_window.h"

#include <algorithm>
#include <cstring>

namespace captions {

namespace {

constexpr uint8_t kVisible = 0x20;
constexpr uint8_t kPriorityMask = 0x07;
constexpr uint8_t kRelative = 0x80;
constexpr uint8_t kVerticalMask = 0x7F;
constexpr uint8_t kRowCountMask = 0x0F;
constexpr uint8_t kPenStyleMask = 0x07;
// Absolute anchors count 75 rows down a screen and 210 columns across a 16:9 one (160 across
// 4:3, which a decoder cannot tell apart: their order is what matters here); relative anchors
// are percentages.
constexpr int kAnchorRows = 75;
constexpr int kAnchorColumns = 210;
constexpr int kThousandths = 1000;

constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kNoBreakSpace = 0xA0;

bool is_blank(uint32_t code) { return code == 0 || code == kSpace || code == kNoBreakSpace; }

void clear_row(Cea708Window& w, int row) {
    std::memset(w.cells[row], 0, sizeof w.cells[row]);
    w.row_end[row] = 0;
}

void clear_all(Cea708Window& w) {
    std::memset(w.cells, 0, sizeof w.cells);
    std::memset(w.row_end, 0, sizeof w.row_end);
}

// Rows 0..bottom move up by `by`; the rows freed at the bottom are emptied.
void scroll_up(Cea708Window& w, int bottom, int by) {
    if (by <= 0) return;
    for (int r = 0; r + by <= bottom; ++r) {
        std::memcpy(w.cells[r], w.cells[r + by], sizeof w.cells[r]);
        w.row_end[r] = w.row_end[r + by];
    }
    for (int r = std::max(0, bottom - by + 1); r <= bottom; ++r) clear_row(w, r);
}

uint16_t thousandths(int value, int of) {
    return static_cast<uint16_t>(std::min(kThousandths, value * kThousandths / of));
}

void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

void cea708_window_define(Cea708Window& w, const uint8_t params[6]) {
    const bool was_defined = w.defined;
    if (!was_defined) {
        clear_all(w);
        w.pen_row = w.pen_column = 0;
    }
    w.defined = true;
    w.visible = (params[0] & kVisible) != 0;
    w.priority = params[0] & kPriorityMask;
    const int down = params[1] & kVerticalMask;
    const bool relative = (params[1] & kRelative) != 0;
    w.anchor_down = relative ? thousandths(down, 100) : thousandths(down, kAnchorRows);
    w.anchor_across = relative ? thousandths(params[2], 100) : thousandths(params[2], kAnchorColumns);
    w.rows = static_cast<uint8_t>(std::min((params[3] & kRowCountMask) + 1, kCea708MaxRows));
    // A window made smaller keeps the rows up to the pen, as a roll-up window keeps its last.
    if (w.pen_row >= w.rows) {
        scroll_up(w, w.pen_row, w.pen_row - w.rows + 1);
        w.pen_row = static_cast<uint8_t>(w.rows - 1);
    }
    for (int r = w.rows; r < kCea708MaxRows; ++r) clear_row(w, r);
    // None of the seven predefined pen styles is italic; pen style 0 leaves a defined window's pen.
    if (!was_defined || (params[5] & kPenStyleMask) != 0) w.italic = false;
}

void cea708_window_delete(Cea708Window& w) {
    w.defined = false;
    w.visible = false;
    clear_all(w);
}

void cea708_window_write(Cea708Window& w, uint32_t code) {
    if (w.pen_column >= kCea708MaxColumns) cea708_window_carriage_return(w);
    w.cells[w.pen_row][w.pen_column] = {code, w.italic};
    ++w.pen_column;
    w.row_end[w.pen_row] = std::max(w.row_end[w.pen_row], w.pen_column);
}

void cea708_window_clear(Cea708Window& w) { clear_all(w); }

void cea708_window_backspace(Cea708Window& w) {
    if (w.pen_column == 0) return;
    --w.pen_column;
    w.cells[w.pen_row][w.pen_column] = {0, false};
    uint8_t& end = w.row_end[w.pen_row];
    while (end > 0 && w.cells[w.pen_row][end - 1].code == 0) --end;
}

void cea708_window_carriage_return(Cea708Window& w) {
    w.pen_column = 0;
    // A pen placed below the defined rows scrolls the rows down to it.
    const int bottom = std::max(w.rows - 1, static_cast<int>(w.pen_row));
    if (w.pen_row < bottom) {
        ++w.pen_row;
        return;
    }
    scroll_up(w, bottom, 1);
}

void cea708_window_home_return(Cea708Window& w) {
    clear_row(w, w.pen_row);
    w.pen_column = 0;
}

void cea708_window_form_feed(Cea708Window& w) {
    clear_all(w);
    w.pen_row = w.pen_column = 0;
}

void cea708_window_set_pen(Cea708Window& w, int row, int column) {
    w.pen_row = static_cast<uint8_t>(std::min(row, kCea708MaxRows - 1));
    w.pen_column = static_cast<uint8_t>(std::min(column, kCea708MaxColumns - 1));
}

bool cea708_window_has_text(const Cea708Window& w) {
    for (uint8_t end : w.row_end)
        if (end) return true;
    return false;
}

void cea708_window_text(const Cea708Window& w, std::string& out, bool& italic) {
    for (int r = 0; r < kCea708MaxRows; ++r) {
        const Cea708Cell* row = w.cells[r];
        int last = w.row_end[r] - 1;
        while (last >= 0 && is_blank(row[last].code)) --last;
        if (last < 0) continue;
        int first = 0;
        while (row[first].code == 0) ++first;
        if (!out.empty()) out += "\\N";
        // Spaces stay outside the marks: a run closes before the spaces after it and opens
        // after the spaces before it.
        int blanks_from = first;
        for (int c = first; c <= last; ++c) {
            if (is_blank(row[c].code)) continue;
            if (italic && !row[c].italic) out += "{\\i0}";
            for (int b = blanks_from; b < c; ++b) append_utf8(out, row[b].code ? row[b].code : kSpace);
            if (!italic && row[c].italic) out += "{\\i1}";
            italic = row[c].italic;
            append_utf8(out, row[c].code);
            blanks_from = c + 1;
        }
    }
}

void cea708_text_close(std::string& out, bool& italic) {
    if (italic) out += "{\\i0}";
    italic = false;
}

}  // namespace captions
