// SPDX-License-Identifier: LGPL-2.1-or-later
// The text field of EBU-STL subtitles: the character code tables (GSI CCT) and the teletext
// control codes, turned into SubRip markup.
#ifndef QUOBIX_TIMEDTEXT_EBUSTL_TEXT_H
#define QUOBIX_TIMEDTEXT_EBUSTL_TEXT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A byte that stands for a character in every code table: 0x20-0x7E and 0xA0-0xFF (the rest
// are control codes, DEL, and the codes 0x80-0x9F that EBU-STL gives meanings of its own).
constexpr bool ebustl_is_character_code(unsigned b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }

// The characters of one code table, in UTF-8, built once from glibc's iconv tables.
struct EbuStlCodeTable {
    // For every byte: its character, or empty where the byte is no character (a control
    // code, DEL) or a non-spacing diacritic (ISO/IEC 6937's 0xC1-0xCF). A byte of the set
    // that the set leaves undefined reads as U+FFFD.
    std::array<std::string, 256> single;
    // ISO/IEC 6937 (table 00) only: a diacritic (0xC1-0xCF) and the base character after it
    // (0x20-0x7F), as one precomposed character where Unicode has one, else the base and the
    // combining mark.
    bool diacritics = false;
    std::array<std::array<std::string, 0x60>, 16> composed;
    // The combining mark (UTF-8) of each diacritic, for bases outside 0x20-0x7F.
    std::array<std::string, 16> marks;
};

// The table of a GSI character code table number: 0 Latin (ISO/IEC 6937), 1 Cyrillic
// (ISO 8859-5), 2 Arabic (8859-6), 3 Greek (8859-7), 4 Hebrew (8859-8). Null for others.
// The tables live for the process and may be used from any thread.
const EbuStlCodeTable* ebustl_code_table(int cct);

// The subtitle's joined text field (every block's 112 bytes in order) as SubRip markup:
// 0x8A breaks the line (empty lines dropped), 0x80/0x81 italics as <i></i>, underline and
// boxing dropped, spacing attributes 0x00-0x1F shown as a space between words and as nothing
// at a row's ends, 0x8F (unused space) and the reserved codes dropped. teletext_rows: rows start
// plain (a teletext row's attributes end with it), as in files for teletext (GSI DSC 1 or 2);
// otherwise italics carry over a line break. Empty when nothing shows.
std::string ebustl_text_markup(const uint8_t* field, size_t size, const EbuStlCodeTable& table, bool teletext_rows);

#endif
