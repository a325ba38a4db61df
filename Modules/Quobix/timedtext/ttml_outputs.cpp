// SPDX-License-Identifier: LGPL-2.1-or-later
// What callers make of a TTML document: the cues of one MP4 sample, or a SubRip file.
#include "ttml_document.h"
#include "timedtext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int64_t kTicksPerMs = 10000;
// 99:59:59,999, the last time a SubRip timing line can hold.
constexpr int64_t kSubRipLastMs = ((99 * 60 + 59) * 60 + 59) * 1000 + 999;
// What an open end after that gives a cue: the longest a sample lasts, in whole milliseconds.
constexpr int64_t kOpenEndMs = INT32_MAX / kTicksPerMs;

bool holds_png(const char* data, size_t size) {
    const size_t n = sizeof kPngSignature - 1;
    const char* p = data;
    const char* end = data + size;
    while (static_cast<size_t>(end - p) >= n) {
        const char* hit = static_cast<const char*>(std::memchr(p, kPngSignature[0], static_cast<size_t>(end - p) - n + 1));
        if (!hit) return false;
        if (std::memcmp(hit, kPngSignature, n) == 0) return true;
        p = hit + 1;
    }
    return false;
}

bool starts_as_utf16(const char* data, size_t size) {
    if (size < 2) return false;
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

// Ticks rounded to whole milliseconds, however late; an unbounded end stays unbounded.
int64_t to_ms(int64_t ticks) {
    if (ticks == kTimedTextUnbounded) return kTimedTextUnbounded;
    return ticks / kTicksPerMs + (ticks % kTicksPerMs >= kTicksPerMs / 2 ? 1 : 0);
}

void append_subrip_time(std::string* out, int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ",%03" PRId64, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    *out += buf;
}

} // namespace

bool ttml_sample_cues(const char* data, size_t size, int64_t sample_begin_ticks, int64_t sample_end_ticks,
                      bool times_relative_to_sample, std::vector<TimedCue>* cues, std::string* reason) {
    TtmlParser parser;
    return ttml_sample_cues(&parser, data, size, sample_begin_ticks, sample_end_ticks, times_relative_to_sample, cues,
                            reason);
}

bool ttml_sample_cues(TtmlParser* parser, const char* data, size_t size, int64_t sample_begin_ticks,
                      int64_t sample_end_ticks, bool times_relative_to_sample, std::vector<TimedCue>* cues,
                      std::string* reason) {
    cues->clear();
    if (data && holds_png(data, size)) {
        *reason = "the sample carries pictures (TTML image profile), which are not supported";
        return false;
    }
    // Muxers may pad a sample with zero bytes after the document. A UTF-16 document keeps whole
    // code units: its last '>' is followed by a zero byte of its own in little-endian order.
    const size_t padded = size;
    while (size > 0 && data[size - 1] == '\0') --size;
    if (size % 2 == 1 && size < padded && starts_as_utf16(data, size)) ++size;
    TtmlParser::Kept* kept = parser->kept();
    if (!parse_ttml_document_kept(kept, data, size, reason)) return false;
    for (TimedCue& cue : kept->states) {
        if (times_relative_to_sample) {
            cue.begin_ticks += sample_begin_ticks;
            if (cue.end_ticks != kTimedTextUnbounded) cue.end_ticks += sample_begin_ticks;
        }
        // A document may also list the cues of its neighbours: only this sample's share counts.
        cue.begin_ticks = std::max(cue.begin_ticks, sample_begin_ticks);
        cue.end_ticks = std::min(cue.end_ticks, sample_end_ticks);
        if (cue.begin_ticks < cue.end_ticks) cues->push_back(std::move(cue));
    }
    return true;
}

bool ttml_file_cues(const char* data, size_t size, const char* fallback_charset, std::vector<TimedCue>* cues,
                    std::string* reason, const TimedTextLog& log) {
    cues->clear();
    TtmlDocument doc;
    TtmlMessages messages{log, 0};
    if (!read_ttml_document(data, size, fallback_charset, false, &doc, reason, nullptr, &messages) ||
        !ttml_display_states(doc, cues, reason)) {
        cues->clear();
        return false;
    }
    size_t kept = 0;
    for (TimedCue& cue : *cues) {
        const int64_t begin_ms = to_ms(cue.begin_ticks), end_ms = to_ms(cue.end_ticks);
        if (end_ms <= begin_ms) continue;
        cue.begin_ticks = begin_ms * kTicksPerMs;
        if (end_ms != kTimedTextUnbounded) cue.end_ticks = end_ms * kTicksPerMs;
        if (&(*cues)[kept] != &cue) (*cues)[kept] = std::move(cue);
        ++kept;
    }
    cues->resize(kept);
    if (kept == 0) {
        *reason = doc.has_images ? "the document shows only images (TTML image profile), which are not supported"
                                 : "the document shows no text";
        return false;
    }
    return true;
}

bool ttml_to_subrip(const char* data, size_t size, const char* fallback_charset, std::string* subrip,
                    std::string* reason, const TimedTextLog& log) {
    subrip->clear();
    std::vector<TimedCue> cues;
    if (!ttml_file_cues(data, size, fallback_charset, &cues, reason, log)) return false;
    int number = 0;
    for (const TimedCue& cue : cues) {
        *subrip += std::to_string(++number);
        *subrip += '\n';
        const int64_t begin_ms = cue.begin_ticks / kTicksPerMs;
        append_subrip_time(subrip, begin_ms);
        *subrip += " --> ";
        // SubRip has no open end: 99:59:59,999, or a longest sample's length for a later cue.
        const int64_t end_ms = cue.end_ticks != kTimedTextUnbounded ? cue.end_ticks / kTicksPerMs
                               : begin_ms < kSubRipLastMs             ? kSubRipLastMs
                                                                      : begin_ms + kOpenEndMs;
        append_subrip_time(subrip, end_ms);
        *subrip += '\n';
        *subrip += cue.text;
        *subrip += "\n\n";
    }
    return true;
}
