// The text field of ASS event lines: how many fields a codec header puts before the text, and
// where the text of one decoded event line begins.
#include "record.h"
#include "text.h"

#include <cstring>

namespace {

// What a header without a usable [Events] Format line is taken to name before Text.
constexpr unsigned int kDefaultHeaderFields = 9;

// FFmpeg 5.1's text and mov_text decoders hand each event as
// ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text: eight commas precede the text.
constexpr int32_t kDecodedLineFields = 8;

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

    const AVCodecID id = inst->codec_ctx->codec_id;
    if (id == AV_CODEC_ID_TEXT || id == AV_CODEC_ID_MOV_TEXT) {
        inst->ass_field_count = kDecodedLineFields;
    }
    const int32_t fields = inst->ass_field_count;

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
