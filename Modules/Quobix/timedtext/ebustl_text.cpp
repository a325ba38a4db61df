// SPDX-License-Identifier: LGPL-2.1-or-later
// An EBU-STL text field as SubRip markup. The field is teletext-like: characters of the code
// table, spacing attributes (0x00-0x1F) that take a cell of the row, and Tech 3264's own
// codes 0x80-0x8F, which take none.
#include "ebustl_text.h"

#include <vector>

namespace {

constexpr uint8_t kItalicsOn = 0x80;
constexpr uint8_t kItalicsOff = 0x81;
constexpr uint8_t kLineBreak = 0x8A;
constexpr uint8_t kFirstDiacritic = 0xC1;
constexpr uint8_t kLastDiacritic = 0xCF;

// One cell of a row: a character (markup-escaped), a space the text holds, or the blank cell
// a spacing attribute leaves.
struct Cell {
    enum class Kind : uint8_t { Character, Space, Attribute };
    Kind kind;
    bool italic;
    std::string text;
};

bool is_blank(const Cell& c) { return c.kind != Cell::Kind::Character; }

void append_escaped(std::string* out, const std::string& ch) {
    if (ch == "&") *out += "&amp;";
    else if (ch == "<") *out += "&lt;";
    else if (ch == ">") *out += "&gt;";
    else *out += ch;
}

// One row as markup: blank cells at its ends dropped; within it, the spaces the text holds,
// or one space for a run of attributes alone (the gap they leave between words).
std::string render_row(const std::vector<Cell>& row) {
    size_t first = 0, last = row.size();
    while (first < last && is_blank(row[first])) ++first;
    while (last > first && is_blank(row[last - 1])) --last;
    std::string out;
    bool open = false;
    for (size_t i = first; i < last;) {
        if (!is_blank(row[i])) {
            if (row[i].italic != open) {
                out += row[i].italic ? "<i>" : "</i>";
                open = row[i].italic;
            }
            append_escaped(&out, row[i].text);
            ++i;
            continue;
        }
        size_t spaces = 0;
        for (; i < last && is_blank(row[i]); ++i) spaces += row[i].kind == Cell::Kind::Space ? 1 : 0;
        // Italics close before the gap when the next word is upright ("<i>a</i> b"); they open
        // only at the word that has them.
        if (open && !row[i].italic) {
            out += "</i>";
            open = false;
        }
        out.append(spaces ? spaces : 1, ' ');
    }
    if (open) out += "</i>";
    return out;
}

class FieldReader {
public:
    FieldReader(const EbuStlCodeTable& table, bool teletext_rows) : table_(table), teletext_rows_(teletext_rows) {}

    void read(const uint8_t* field, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const uint8_t b = field[i];
            if (b == kLineBreak) {
                end_row();
            } else if (b == kItalicsOn || b == kItalicsOff) {
                italic_ = b == kItalicsOn;
            } else if (b < 0x20) {
                row_.push_back(Cell{Cell::Kind::Attribute, italic_, {}});
            } else if (b == 0x20) {
                row_.push_back(Cell{Cell::Kind::Space, italic_, {}});
            } else if (table_.diacritics && b >= kFirstDiacritic && b <= kLastDiacritic) {
                // The mark goes with the next character; with none (a control code, the end),
                // it is dropped.
                if (i + 1 < size && ebustl_is_character_code(field[i + 1])) add_character(compose(b, field[++i]));
            } else if (ebustl_is_character_code(b)) {
                add_character(table_.single[b]);
            }
            // Everything else (0x82-0x85 underline and boxing, 0x8F unused space, the reserved
            // codes) takes no cell.
        }
        end_row();
    }

    std::string markup() const {
        std::string out;
        for (const std::string& line : lines_) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        return out;
    }

private:
    std::string compose(uint8_t mark, uint8_t base) const {
        const unsigned m = mark & 0x0F;
        if (base < 0x80) return table_.composed[m][base - 0x20];
        return table_.single[base] + table_.marks[m];
    }

    void add_character(const std::string& ch) {
        if (!ch.empty()) row_.push_back(Cell{Cell::Kind::Character, italic_, ch});
    }

    void end_row() {
        std::string line = render_row(row_);
        if (!line.empty()) lines_.push_back(std::move(line));
        row_.clear();
        if (teletext_rows_) italic_ = false;
    }

    const EbuStlCodeTable& table_;
    const bool teletext_rows_;
    bool italic_ = false;
    std::vector<Cell> row_;
    std::vector<std::string> lines_;
};

} // namespace

std::string ebustl_text_markup(const uint8_t* field, size_t size, const EbuStlCodeTable& table, bool teletext_rows) {
    FieldReader reader(table, teletext_rows);
    reader.read(field, size);
    return reader.markup();
}
