// SPDX-License-Identifier: LGPL-2.1-or-later
// What the temporary copy changes in a file's text besides its set, so that FFmpeg's demuxers
// read every cue: old Mac line ends, WebVTT blocks that carry no cue text, and ASS/SSA event
// lines whose fields are not in the order FFmpeg's demuxer reads.
#include "charset_shared.h"

#include <cstring>

namespace {

// One line of text: [begin, end) without its terminator, next the start of the following line.
struct Line {
    const char* begin;
    const char* end;
    const char* next;
};

Line line_at(const char* p, const char* stop) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(stop - p));
    const char* end = lf ? static_cast<const char*>(lf) : stop;
    const char* next = lf ? end + 1 : stop;
    if (end > p && end[-1] == '\r') --end;
    return {p, end, next};
}

bool starts_with(const Line& line, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(line.end - line.begin) >= n && std::memcmp(line.begin, word, n) == 0;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// [from, to) equals word, ASCII letters compared without case.
bool equals_ignoring_case(const char* from, const char* to, const char* word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(to - from) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (ascii_lower(from[i]) != ascii_lower(word[i])) return false;
    }
    return true;
}

// "STYLE" or "REGION" alone on its line, blanks after it allowed: the line that opens such a block.
bool is_block_keyword(const Line& line, const char* word) {
    if (!starts_with(line, word)) return false;
    for (const char* p = line.begin + std::strlen(word); p < line.end; ++p) {
        if (*p != ' ' && *p != '\t') return false;
    }
    return true;
}

bool has_arrow(const Line& line) {
    for (const char* p = line.begin; p + 3 <= line.end; ++p) {
        if (p[0] == '-' && p[1] == '-' && p[2] == '>') return true;
    }
    return false;
}

// Whether the block of lines from begin to stop (no empty line inside) carries no cue text.
bool is_style_block(const char* begin, const char* stop) {
    const Line first = line_at(begin, stop);
    bool all_region_lines = true;
    for (const char* p = begin; p < stop;) {
        const Line line = line_at(p, stop);
        if (has_arrow(line)) return false;
        all_region_lines = all_region_lines && starts_with(line, "Region:");
        p = line.next;
    }
    return is_block_keyword(first, "STYLE") || is_block_keyword(first, "REGION") || all_region_lines;
}

// ---- ASS/SSA event lines in FFmpeg's field order ----
//
// FFmpeg's ASS demuxer reads a Dialogue line only when Start and End are its second and third
// fields, and hands the fields after End to the decoder as they stand; the header's Format line
// tells the text's place. A script whose Format line puts them elsewhere ("Start, End, Text")
// yields no line at all.

// The fields FFmpeg's order holds, in that order.
enum EventField { kLayer, kStart, kEnd, kStyle, kName, kMarginL, kMarginR, kMarginV, kEffect, kText, kEventFields };
const char* const kEventFieldNames[kEventFields] = {"Layer",   "Start",   "End",     "Style",  "Name",
                                                    "MarginL", "MarginR", "MarginV", "Effect", "Text"};
// A script may hold a few hundred fields at most; one naming more is left as it is.
constexpr int kMaxScriptFields = 64;

// Where each of FFmpeg's fields stands among a Format line's fields (-1: not named).
struct EventLayout {
    int at[kEventFields];
    int fields;   // fields the Format line names
    bool marked;  // SSA's Marked stands where ASS has Layer
};

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

const char* trim_blanks_back(const char* begin, const char* end) {
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    return end;
}

// The layout the names after "Format:" give; false for more names than kMaxScriptFields.
bool parse_event_format(const char* p, const char* end, EventLayout& layout) {
    for (int& at : layout.at) at = -1;
    layout.fields = 0;
    layout.marked = false;
    int actor = -1;
    for (;;) {
        if (layout.fields == kMaxScriptFields) return false;
        const void* comma = std::memchr(p, ',', static_cast<size_t>(end - p));
        const char* stop = comma ? static_cast<const char*>(comma) : end;
        const char* name = skip_blanks(p, stop);
        const char* name_end = trim_blanks_back(name, stop);
        const int index = layout.fields++;
        for (int f = 0; f < kEventFields; ++f) {
            if (layout.at[f] < 0 && equals_ignoring_case(name, name_end, kEventFieldNames[f])) layout.at[f] = index;
        }
        if (layout.at[kLayer] < 0 && equals_ignoring_case(name, name_end, "Marked")) {
            layout.at[kLayer] = index;
            layout.marked = true;
        }
        if (actor < 0 && equals_ignoring_case(name, name_end, "Actor")) actor = index;
        if (!comma) break;
        p = stop + 1;
    }
    if (layout.at[kName] < 0) layout.at[kName] = actor;
    return true;
}

// Whether FFmpeg reads the lines of this layout as they are, and whether reordering can help
// one it does not read: it needs Start and End by name, and Text last, since commas inside the
// text are the text's own.
bool ffmpeg_reads(const EventLayout& layout) { return layout.at[kStart] == 1 && layout.at[kEnd] == 2; }
bool can_reorder(const EventLayout& layout) {
    return layout.at[kStart] >= 0 && layout.at[kEnd] >= 0 && layout.at[kText] == layout.fields - 1;
}

// Appends n bytes to out (used bytes so far); false when memory ran out.
bool append(Utf8Buffer& out, size_t& used, const char* bytes, size_t n) {
    if (n == 0) return true;  // out.data may still be null
    if (!reserve(out, used + n)) return false;
    std::memcpy(out.data + used, bytes, n);
    used += n;
    return true;
}

bool append_text(Utf8Buffer& out, size_t& used, const char* text) { return append(out, used, text, std::strlen(text)); }

bool append_format_line(Utf8Buffer& out, size_t& used, const EventLayout& layout) {
    if (!append_text(out, used, layout.marked ? "Format: Marked" : "Format: Layer")) return false;
    for (int f = kStart; f < kEventFields; ++f) {
        if (!append_text(out, used, ", ") || !append_text(out, used, kEventFieldNames[f])) return false;
    }
    return true;
}

// The event line whose fields start at p (after "Dialogue:" or "Comment:") in FFmpeg's order,
// after its own key; the last field takes the rest of the line, commas and all. A line with
// fewer fields than its Format line names goes as it is.
bool append_event_line(Utf8Buffer& out, size_t& used, const Line& line, const char* p, const EventLayout& layout) {
    const char* field_begin[kMaxScriptFields];
    const char* field_end[kMaxScriptFields];
    p = skip_blanks(p, line.end);
    for (int i = 0; i < layout.fields; ++i) {
        field_begin[i] = p;
        if (i + 1 == layout.fields) {
            field_end[i] = line.end;
            break;
        }
        const void* comma = std::memchr(p, ',', static_cast<size_t>(line.end - p));
        if (!comma) return append(out, used, line.begin, static_cast<size_t>(line.end - line.begin));
        field_end[i] = static_cast<const char*>(comma);
        p = field_end[i] + 1;
    }
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', static_cast<size_t>(line.end - line.begin)));
    if (!append(out, used, line.begin, static_cast<size_t>(colon + 1 - line.begin)) || !append_text(out, used, " ")) {
        return false;
    }
    for (int f = 0; f < kEventFields; ++f) {
        if (f > 0 && !append_text(out, used, ",")) return false;
        const int at = layout.at[f];
        const size_t n = at < 0 ? 0 : static_cast<size_t>(field_end[at] - field_begin[at]);
        // FFmpeg's demuxer needs something before Start; it reads a layer of 0 from "0".
        if (f == kLayer && n == 0) {
            if (!append_text(out, used, "0")) return false;
            continue;
        }
        if (n > 0 && !append(out, used, field_begin[at], n)) return false;
    }
    return true;
}

bool is_section_line(const Line& line) { return line.begin < line.end && line.begin[0] == '['; }

bool is_events_section(const Line& line) {
    return line.end - line.begin >= 8 && equals_ignoring_case(line.begin, line.begin + 8, "[Events]");
}

// The layout of an [Events] Format line, and whether its lines are to be rewritten.
bool reorders(const Line& line, EventLayout& layout) {
    return parse_event_format(line.begin + 7, line.end, layout) && !ffmpeg_reads(layout) && can_reorder(layout);
}

// Whether any [Events] section of the text has a Format line to rewrite: most scripts have
// none, and their copy is then left without building another.
bool any_events_to_reorder(const char* text, const char* stop) {
    bool in_events = false;
    EventLayout layout{};
    for (const char* p = text; p < stop;) {
        const Line line = line_at(p, stop);
        if (is_section_line(line)) in_events = is_events_section(line);
        if (in_events && starts_with(line, "Format:") && reorders(line, layout)) return true;
        p = line.next;
    }
    return false;
}

} // namespace

bool ass_events_in_ffmpeg_order(const char* text, size_t len, Utf8Buffer& out, size_t& out_len) {
    const char* const stop = text + len;
    if (!any_events_to_reorder(text, stop)) return false;
    size_t used = 0;
    bool in_events = false;
    bool reordering = false;  // the section's Format line was rewritten, and so are its lines
    EventLayout layout{};
    for (const char* p = text; p < stop;) {
        const Line line = line_at(p, stop);
        bool ok = true;
        if (is_section_line(line)) {
            in_events = is_events_section(line);
            reordering = false;
            ok = append(out, used, line.begin, static_cast<size_t>(line.end - line.begin));
        } else if (in_events && starts_with(line, "Format:")) {
            reordering = reorders(line, layout);
            ok = reordering ? append_format_line(out, used, layout)
                            : append(out, used, line.begin, static_cast<size_t>(line.end - line.begin));
        } else if (reordering && starts_with(line, "Dialogue:")) {
            ok = append_event_line(out, used, line, line.begin + 9, layout);
        } else if (reordering && starts_with(line, "Comment:")) {
            ok = append_event_line(out, used, line, line.begin + 8, layout);
        } else {
            ok = append(out, used, line.begin, static_cast<size_t>(line.end - line.begin));
        }
        // The line's own end, CR LF or LF, or none at the end of the text.
        if (!ok || !append(out, used, line.end, static_cast<size_t>(line.next - line.end))) return false;
        p = line.next;
    }
    out_len = used;
    return true;
}

size_t lone_cr_to_lf(char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\r' && (i + 1 == len || text[i + 1] != '\n')) text[i] = '\n';
    }
    return len;
}

size_t drop_webvtt_style_blocks(char* text, size_t len) {
    const char* const stop = text + len;
    const char* read = text;
    char* write = text;
    bool header = true;  // the first block: "WEBVTT" and its header lines stay as they are
    while (read < stop) {
        const Line line = line_at(read, stop);
        if (line.begin == line.end) {  // an empty line between blocks
            const size_t n = static_cast<size_t>(line.next - read);
            std::memmove(write, read, n);
            write += n;
            read = line.next;
            continue;
        }
        const char* block_end = read;
        while (block_end < stop) {
            const Line in_block = line_at(block_end, stop);
            if (in_block.begin == in_block.end) break;
            block_end = in_block.next;
        }
        if (header || !is_style_block(read, block_end)) {
            const size_t n = static_cast<size_t>(block_end - read);
            std::memmove(write, read, n);
            write += n;
        }
        header = false;
        read = block_end;
    }
    return static_cast<size_t>(write - text);
}
