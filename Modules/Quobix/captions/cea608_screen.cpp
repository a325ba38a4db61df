// SPDX-License-Identifier: LGPL-2.1-or-later
// The CEA-608 screen: control codes, characters, and the screen written out as text.
#include "cea608_screen.h"

#include "cc_data.h"
#include "cea608_codes.h"

#include <algorithm>
#include <cstring>

namespace captions {

namespace {

constexpr uint8_t kSolidBlock = 0x7F;
constexpr uint8_t kSpace = 0x20;

enum CharSet : uint8_t { kBasic, kSpecial, kExtendedSpanishFrench, kExtendedPortugueseGerman };

enum Color : uint8_t { kWhite, kGreen, kBlue, kCyan, kRed, kYellow, kMagenta };
enum Font : uint8_t { kRegular, kItalics, kUnderlined, kUnderlinedItalics };

constexpr uint16_t cell_code(CharSet set, uint8_t byte) { return static_cast<uint16_t>(set << 8 | byte); }

// Preamble address codes and mid-row codes share one table of attributes by the second byte's
// low five bits: colour, font, and (preamble address codes 0x10-0x1F) the indent.
struct PenAttributes {
    Color color;
    Font font;
    uint8_t indent;
};

PenAttributes pen_attributes(uint8_t low5) {
    static constexpr Color kColors[7] = {kWhite, kGreen, kBlue, kCyan, kRed, kYellow, kMagenta};
    const bool underlined = low5 & 1;
    if (low5 >= 0x10) return {kWhite, underlined ? kUnderlined : kRegular, static_cast<uint8_t>((low5 - 0x10) / 2 * 4)};
    if (low5 >= 0x0E) return {kWhite, underlined ? kUnderlinedItalics : kItalics, 0};
    return {kColors[low5 / 2], underlined ? kUnderlined : kRegular, 0};
}

// Rows 1-15 (0-based here) by the preamble address code's first byte and bit 5 of its second;
// -1 where no row is named.
int pac_row(uint8_t first, uint8_t second) {
    static constexpr int8_t kRows[16] = {10, -1, 0, 1, 2, 3, 11, 12, 13, 14, 4, 5, 6, 7, 8, 9};
    return kRows[((first << 1) & 0x0E) | ((second >> 5) & 1)];
}

// The basic set is ASCII but for these.
const char* basic_glyph(uint8_t byte) {
    switch (byte) {
    case 0x27: return "\u2019";
    case 0x2A: return "\u00e1";
    case 0x5C: return "\u00e9";
    case 0x5E: return "\u00ed";
    case 0x5F: return "\u00f3";
    case 0x60: return "\u00fa";
    case 0x7B: return "\u00e7";
    case 0x7C: return "\u00f7";
    case 0x7D: return "\u00d1";
    case 0x7E: return "\u00f1";
    case 0x7F: return "\u2588";
    default: return nullptr;
    }
}

// The characters whose glyphs are not their ASCII bytes, in UTF-8; null where the byte is its
// own glyph (the basic set) or undefined.
const char* glyph_of(uint16_t code) {
    // 0x30-0x3F after 0x11.
    static const char* const kSpecialChars[16] = {"\u00ae", "\u00b0", "\u00bd", "\u00bf", "\u2122", "\u00a2",
                                                  "\u00a3", "\u266a", "\u00e0", "\u00a0", "\u00e8", "\u00e2",
                                                  "\u00ea", "\u00ee", "\u00f4", "\u00fb"};
    // 0x20-0x3F after 0x12 and after 0x13.
    static const char* const kSpanishFrench[32] = {
        "\u00c1", "\u00c9", "\u00d3", "\u00da", "\u00dc", "\u00fc", "\u00b4", "\u00a1", "*",      "\u2018", "-",
        "\u00a9", "\u2120", "\u00b7", "\u201c", "\u201d", "\u00c0", "\u00c2", "\u00c7", "\u00c8", "\u00ca", "\u00cb",
        "\u00eb", "\u00ce", "\u00cf", "\u00ef", "\u00d4", "\u00d9", "\u00f9", "\u00db", "\u00ab", "\u00bb"};
    static const char* const kPortugueseGerman[32] = {
        "\u00c3", "\u00e3", "\u00cd", "\u00cc", "\u00ec", "\u00d2", "\u00f2", "\u00d5", "\u00f5", "{",      "}",
        "\\",     "^",      "_",      "|",      "~",      "\u00c4", "\u00e4", "\u00d6", "\u00f6", "\u00df", "\u00a5",
        "\u00a4", "\u00a6", "\u00c5", "\u00e5", "\u00d8", "\u00f8", "\u250c", "\u2510", "\u2514", "\u2518"};
    const uint8_t byte = code & 0xFF;
    switch (code >> 8) {
    case kBasic: return basic_glyph(byte);
    case kSpecial: return byte >= 0x30 && byte <= 0x3F ? kSpecialChars[byte - 0x30] : nullptr;
    case kExtendedSpanishFrench: return byte >= 0x20 && byte <= 0x3F ? kSpanishFrench[byte - 0x20] : nullptr;
    case kExtendedPortugueseGerman: return byte >= 0x20 && byte <= 0x3F ? kPortugueseGerman[byte - 0x20] : nullptr;
    default: return nullptr;
    }
}

using Row = Cea608Cell[kCea608Columns];

void clear_row(Row& row) { std::memset(row, 0, sizeof(Row)); }
void clear_memory(Cea608Memory& m) { std::memset(&m, 0, sizeof m); }

bool writes_displayed(const Cea608Screen& s) { return s.mode != Cea608Mode::PopOn; }

Cea608Memory& writing_memory(Cea608Screen& s) { return s.memory[writes_displayed(s) ? s.displayed : !s.displayed]; }

// The roll-up window's top row: roll_rows rows ending at the base row, cut at row 1.
int window_top(const Cea608Screen& s) { return std::max(0, s.row - s.roll_rows + 1); }

bool write_char(Cea608Screen& s, uint16_t code) {
    Cea608Cell& cell = writing_memory(s).cells[s.row][std::min<int>(s.column, kCea608Columns - 1)];
    cell = {code, s.color, s.font};
    if (s.column < kCea608Columns) ++s.column;
    return writes_displayed(s);
}

// Rows outside the window go; the window's rows move up one, the base row left empty.
void roll_up(Cea608Screen& s) {
    Cea608Memory& m = s.memory[s.displayed];
    const int top = window_top(s);
    for (int r = 0; r < top; ++r) clear_row(m.cells[r]);
    for (int r = top; r < s.row; ++r) std::memcpy(m.cells[r], m.cells[r + 1], sizeof(Row));
    clear_row(m.cells[s.row]);
    for (int r = s.row + 1; r < kCea608Rows; ++r) clear_row(m.cells[r]);
}

// A new base row in roll-up mode: the window's rows move with it, those that no longer fit the
// screen's top going.
void move_window(Cea608Screen& s, int base) {
    Cea608Memory& m = s.memory[s.displayed];
    Cea608Memory moved;
    clear_memory(moved);
    for (int r = s.row, to = base; r >= window_top(s) && to >= 0; --r, --to) {
        std::memcpy(moved.cells[to], m.cells[r], sizeof(Row));
    }
    m = moved;
    s.row = static_cast<uint8_t>(base);
}

bool preamble_address(Cea608Screen& s, uint8_t first, uint8_t second) {
    const int row = pac_row(first, second);
    if (row < 0) return false;
    bool changed = false;
    if (s.mode == Cea608Mode::RollUp && row != s.row) {
        move_window(s, row);
        changed = true;
    }
    s.row = static_cast<uint8_t>(row);
    const PenAttributes pen = pen_attributes(second & 0x1F);
    s.color = pen.color;
    s.font = pen.font;
    s.column = pen.indent;
    return changed;
}

bool misc_control(Cea608Screen& s, uint8_t second) {
    Cea608Memory& writing = writing_memory(s);
    switch (second) {
    case kResumeCaptionLoading: s.mode = Cea608Mode::PopOn; return false;
    case kResumeDirectCaptioning: s.mode = Cea608Mode::PaintOn; return false;
    case kBackspace:
        if (s.column == 0) return false;
        --s.column;
        writing.cells[s.row][s.column] = Cea608Cell{};
        return writes_displayed(s);
    case kDeleteToEndOfRow:
        for (int c = s.column; c < kCea608Columns; ++c) writing.cells[s.row][c] = Cea608Cell{};
        return writes_displayed(s);
    case kEraseDisplayed: clear_memory(s.memory[s.displayed]); return true;
    case kEraseNonDisplayed: clear_memory(s.memory[!s.displayed]); return false;
    case kEndOfCaption:
        s.displayed = !s.displayed;
        s.mode = Cea608Mode::PopOn;
        s.column = 0;
        return true;
    case kCarriageReturn:
        if (s.mode != Cea608Mode::RollUp) return false;
        roll_up(s);
        s.column = 0;
        return true;
    default:
        if (second < kRollUp2 || second > kRollUp4) return false; // alarms, flash, text mode
        s.roll_rows = static_cast<uint8_t>(second - kRollUp2 + 2);
        if (s.mode == Cea608Mode::RollUp) return false;
        // Roll-up captions start on an empty screen, on row 15.
        s.mode = Cea608Mode::RollUp;
        clear_memory(s.memory[0]);
        clear_memory(s.memory[1]);
        s.row = kCea608Rows - 1;
        s.column = 0;
        return true;
    }
}

bool control(Cea608Screen& s, uint8_t first, uint8_t second) {
    if ((first == 0x10 && second >= 0x40 && second <= 0x5F) || (first >= 0x11 && first <= 0x17 && second >= 0x40)) {
        return preamble_address(s, first, second);
    }
    if (first == 0x11 && second >= 0x20 && second <= 0x2F) { // mid-row code: a space in the new style
        const PenAttributes pen = pen_attributes(second & 0x0F);
        s.color = pen.color;
        s.font = pen.font;
        return write_char(s, kSpace);
    }
    if (first == 0x11 && second >= 0x30 && second <= 0x3F) return write_char(s, cell_code(kSpecial, second));
    if ((first == 0x12 || first == 0x13) && second >= 0x20 && second <= 0x3F) {
        // An extended character takes the place of the basic one sent before it for decoders
        // without the extended set.
        if (s.column > 0) --s.column;
        return write_char(s, cell_code(first == 0x12 ? kExtendedSpanishFrench : kExtendedPortugueseGerman, second));
    }
    if ((first == kMiscField1 || first == kMiscField2) && second >= 0x20 && second <= 0x2F) return misc_control(s, second);
    if (first == 0x17 && second >= 0x21 && second <= 0x23) { // tab offset
        if (s.column < kCea608Columns - 1) s.column = static_cast<uint8_t>(std::min(s.column + second - 0x20, kCea608Columns - 1));
        return false;
    }
    return false; // background attributes and codes with no meaning
}

// The style of a cell as written out: a cell never written takes the style of the next
// written one in its row (FFmpeg's decoder writes such cells as spaces in the pen's style).
const Cea608Cell& styled_cell(const Row& row, int column, int length) {
    for (int c = column; c < length; ++c) {
        if (row[c].code != 0) return row[c];
    }
    return row[column];
}

// A cell that counts as indent: nothing written, or a basic space.
bool indent_cell(const Cea608Cell& c) { return c.code == 0 || c.code == kSpace; }

int row_length(const Row& row) {
    int length = kCea608Columns;
    while (length > 0 && row[length - 1].code == 0) --length;
    return length;
}

int leading_indent(const Row& row, int length) {
    int j = 0;
    while (j < length && indent_cell(row[j])) ++j;
    return j;
}

const char* font_end_tag(uint8_t font) {
    switch (font) {
    case kItalics: return "{\\i0}";
    case kUnderlined: return "{\\u0}";
    case kUnderlinedItalics: return "{\\u0}{\\i0}";
    default: return "";
    }
}

const char* font_start_tag(uint8_t font) {
    switch (font) {
    case kItalics: return "{\\i1}";
    case kUnderlined: return "{\\u1}";
    case kUnderlinedItalics: return "{\\u1}{\\i1}";
    default: return "";
    }
}

const char* color_tag(uint8_t color) {
    static const char* const kTags[7] = {"{\\c&HFFFFFF&}", "{\\c&H00FF00&}", "{\\c&HFF0000&}", "{\\c&HFFFF00&}",
                                         "{\\c&H0000FF&}", "{\\c&H00FFFF&}", "{\\c&HFF00FF&}"};
    return color < 7 ? kTags[color] : "";
}

// The canvas FFmpeg's ASS output places rows on, and the share of it one column and one row take.
constexpr int kPlayResX = 384;
constexpr int kPlayResY = 288;

}  // namespace

void cea608_screen_reset(Cea608Screen& s) { std::memset(&s, 0, sizeof s); s.roll_rows = 2; s.row = kCea608Rows - 1; }

bool cea608_screen_apply(Cea608Screen& s, uint8_t first, uint8_t second) {
    const bool first_ok = has_odd_parity(first);
    uint8_t hi = first_ok ? first & ~kParityBit : kSolidBlock;
    uint8_t lo = second & ~kParityBit;
    const bool is_control = hi >= kFirstControl && hi <= kLastControl;
    if (!is_control) {
        s.control_pending = false;
        if (hi < kSpace) return false; // a null or an XDS byte first: nothing to show
        if (!has_odd_parity(second)) lo = kSolidBlock;
        bool changed = write_char(s, cell_code(kBasic, hi));
        if (lo >= kSpace) changed = write_char(s, cell_code(kBasic, lo)) || changed;
        return changed;
    }
    if (!has_odd_parity(second)) return false;
    hi &= ~kChannelBit; // the second channel's codes read as the first's
    if (s.control_pending && s.last_control[0] == hi && s.last_control[1] == lo) {
        s.control_pending = false; // the repeat every control code is sent with
        return false;
    }
    s.last_control[0] = hi;
    s.last_control[1] = lo;
    s.control_pending = true;
    return control(s, hi, lo);
}

void cea608_screen_text(const Cea608Screen& s, std::string& out) {
    out.clear();
    const Cea608Memory& m = s.memory[s.displayed];
    int length[kCea608Rows];
    // The indent the rows share, as FFmpeg's decoder finds it: the last row without any resets it.
    int tab = 0;
    for (int i = 0; i < kCea608Rows; ++i) {
        length[i] = row_length(m.cells[i]);
        if (length[i] == 0) continue;
        const int j = leading_indent(m.cells[i], length[i]);
        if (!tab || j < tab) tab = j;
    }
    uint8_t prev_font = kRegular, prev_color = kWhite;
    for (int i = 0; i < kCea608Rows; ++i) {
        if (length[i] == 0) continue;
        const Row& row = m.cells[i];
        int j = 0;
        while (j < tab && j < length[i] && indent_cell(row[j])) ++j;
        const int x = static_cast<int>(kPlayResX * (0.1 + 0.0250 * j));
        const int y = static_cast<int>(kPlayResY * (0.1 + 0.0533 * i));
        out += "{\\an7}{\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")}";
        bool seen_char = false;
        for (; j < length[i]; ++j) {
            const Cea608Cell& style = styled_cell(row, j, length[i]);
            if (prev_font != style.font) {
                out += font_end_tag(prev_font);
                out += font_start_tag(style.font);
            }
            if (prev_color != style.color) out += color_tag(style.color);
            prev_font = style.font;
            prev_color = style.color;
            const uint16_t code = row[j].code == 0 ? kSpace : row[j].code;
            if (const char* glyph = glyph_of(code)) {
                out += glyph;
                seen_char = true;
            } else if (code == kSpace && !seen_char) {
                out += "\\h";
            } else {
                out += static_cast<char>(code & 0xFF);
                seen_char = true;
            }
        }
        out += "\\N";
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
}

}  // namespace captions
