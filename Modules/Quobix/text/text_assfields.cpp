// SPDX-License-Identifier: LGPL-2.1-or-later
// The text field of ASS event lines: how many fields a codec header puts before the text, and
// where the text of one decoded event line begins.
//
// SSA/ASS packets come in two layouts. FFmpeg's own ASS demuxer (and Matroska files FFmpeg muxed
// from a script) write ReadOrder, Layer and then the script's fields after End, so the header's
// Format line counts the fields. The other common Matroska muxers write the fixed block layout
// ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text whatever the Format line says,
// leaving out nothing but filling absent fields with nothing. The line's own shape tells which.
#include "record.h"
#include "text.h"

#include <cstring>

namespace {

// What a header without a usable [Events] Format line is taken to name before Text.
constexpr unsigned int kDefaultHeaderFields = 9;


// Where the fixed layout has numbers: ReadOrder always; Layer and the margins may be empty.
constexpr int kFixedMarginFirst = 4;  // MarginL; MarginR and MarginV follow
constexpr int kFixedMarginLast = 6;
constexpr int kFixedEffect = 7;

// True for an optional '-' and one or more digits filling [from, to).
bool is_number(const char* from, const char* to) {
    if (from < to && *from == '-') ++from;
    if (from == to) return false;
    for (const char* p = from; p < to; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool is_number_or_empty(const char* from, const char* to) { return from == to || is_number(from, to); }

// The fields an SSA/ASS event line puts before its text. header_fields is what the header's
// Format line names (FFmpeg's layout). A line in the fixed layout has at least eight commas, a
// numeric ReadOrder, a numeric or empty Layer and numeric or empty margins. A Format line longer
// than the fixed layout (MarginT and MarginB in place of MarginV) puts a margin where the fixed
// layout has Effect, and FFmpeg's lines of such a script fit the shape above too; there the
// field at Effect's place decides: a number is the header's margin, anything else (an effect,
// or nothing, as Effect mostly is) is the fixed layout's Effect.
int32_t ass_line_fields(const char* line, int32_t header_fields) {
    if (header_fields == kDecodedLineFields) return header_fields;
    const char* field_start[kDecodedLineFields + 1];
    const char* p = line;
    for (int i = 0; i <= kDecodedLineFields; ++i) {
        field_start[i] = p;
        if (i == kDecodedLineFields) break;
        const char* comma = std::strchr(p, ',');
        if (!comma) return header_fields;
        p = comma + 1;
    }
    // Field i spans field_start[i] up to the comma before field_start[i + 1].
    auto field_is = [&field_start](int i, bool (*test)(const char*, const char*)) {
        return test(field_start[i], field_start[i + 1] - 1);
    };
    if (!field_is(0, is_number) || !field_is(1, is_number_or_empty)) return header_fields;
    for (int i = kFixedMarginFirst; i <= kFixedMarginLast; ++i) {
        if (!field_is(i, is_number_or_empty)) return header_fields;
    }
    if (header_fields > kDecodedLineFields && field_is(kFixedEffect, is_number)) return header_fields;
    return kDecodedLineFields;
}

unsigned int count_commas(const char* from, const char* to) {
    unsigned int commas = 0;
    for (const char* p = from; p < to; ++p) {
        if (*p == ',') ++commas;
    }
    return commas;
}

} // namespace

unsigned int funparseassExtradata(const char* extradata) {
    if (!extradata) return kDefaultHeaderFields;
    const char* events = std::strstr(extradata, "[Events]");
    if (!events) return kDefaultHeaderFields;
    const char* format = std::strstr(events, "Format");
    if (!format) return kDefaultHeaderFields;
    // Plain substring searches on purpose: a header is not parsed line by line.
    const char* text = std::strstr(format, "Text");
    if (!text) return 0;
    return count_commas(format, text);
}

char* parseassfun(void* handle, char* line) {
    if (!line || line[0] == '\0') return nullptr;
    auto* inst = static_cast<demux_plugin_s*>(handle);
    const size_t length = std::strlen(line);
    const size_t last = length - 1;

    const LineFields layout = LineFieldsOf(inst->codec_ctx->codec_id);
    if (layout == LineFields::Fixed) inst->ass_field_count = kDecodedLineFields;
    int32_t fields = inst->ass_field_count;
    if (layout == LineFields::ByLine) fields = ass_line_fields(line, fields);

    size_t pos = 0;
    int32_t skipped = 0;
    if (length >= 2) {
        while (skipped < fields) {
            const char* comma = std::strchr(line + pos, ',');
            if (!comma) return nullptr;
            pos = static_cast<size_t>(comma - line) + 1;
            ++skipped;
            // Stop at the line's last byte even with fields left: what follows is too short to
            // hold the remaining fields, and a comma as the last byte leaves an empty text.
            if (pos >= last) break;
        }
    }
    // One byte left after a line that ran out of fields is not a text field. After all fields
    // were skipped it is the whole text (a one-character cue such as "?"), so it is kept.
    if (pos == last && skipped < fields) return nullptr;
    return line + pos;
}
