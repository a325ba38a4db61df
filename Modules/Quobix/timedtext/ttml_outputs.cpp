// SPDX-License-Identifier: LGPL-2.1-or-later
// What callers make of a TTML document: the cues of one MP4 sample, or a SubRip file.
#include "ttml_document.h"
#include "timedtext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int64_t kTicksPerMs = 10000;
// 99:59:59,999, the last time a SubRip timing line can hold.
constexpr int64_t kSubRipLastMs = ((99 * 60 + 59) * 60 + 59) * 1000 + 999;
// What an open end after that gives a cue: the longest a sample lasts, in whole milliseconds.
constexpr int64_t kOpenEndMs = INT32_MAX / kTicksPerMs;

// Where the first PNG signature starts, or size.
size_t png_start(const char* data, size_t size) {
    const size_t n = sizeof kPngSignature - 1;
    for (const char* p = data; static_cast<size_t>(data + size - p) >= n; ++p) {
        p = static_cast<const char*>(std::memchr(p, kPngSignature[0], static_cast<size_t>(data + size - p) - n + 1));
        if (!p) break;
        if (std::memcmp(p, kPngSignature, n) == 0) return static_cast<size_t>(p - data);
    }
    return size;
}

bool holds_png(const char* data, size_t size) { return png_start(data, size) != size; }

uint32_t big_endian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// PNGs back to back: each from its signature through its IEND chunk, walked chunk by chunk.
bool split_pngs(const char* data, size_t size, std::vector<std::string>* pngs, std::string* reason) {
    const size_t n = sizeof kPngSignature - 1;
    size_t at = 0;
    while (at < size) {
        if (size - at < n || std::memcmp(data + at, kPngSignature, n) != 0) {
            // Padding after the last image is no image.
            if (!pngs->empty() && std::all_of(data + at, data + size, [](char c) { return c == '\0'; })) return true;
            *reason = "the sample's images are not PNGs back to back";
            return false;
        }
        size_t p = at + n;
        bool ended = false;
        while (!ended) {
            if (size - p < 12) {
                *reason = "a PNG of the sample is cut short";
                return false;
            }
            const uint64_t length = big_endian32(data + p);
            ended = std::memcmp(data + p + 4, "IEND", 4) == 0;
            if (length > size - p - 12) {
                *reason = "a PNG of the sample is cut short";
                return false;
            }
            p += 12 + static_cast<size_t>(length);
        }
        pngs->emplace_back(data + at, p - at);
        at = p;
    }
    return true;
}

// Only a byte-order mark counts, in either byte order; UTF-16 without one answers false.
bool starts_as_utf16(const char* data, size_t size) {
    if (size < 2) return false;
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

// The document's share of a sample: muxers may pad it with zero bytes. A UTF-16 document keeps
// whole code units: its last '>' is followed by a zero byte of its own in little-endian order.
size_t unpadded_size(const char* data, size_t size) {
    const size_t padded = size;
    while (size > 0 && data[size - 1] == '\0') --size;
    if (size % 2 == 1 && size < padded && starts_as_utf16(data, size)) ++size;
    return size;
}

// A document may also list the states of its neighbours: only this sample's share counts,
// moved onto the track's timeline when its times count from the sample.
template <class State>
void clip_to_sample(std::vector<State>* states, int64_t sample_begin_ticks, int64_t sample_end_ticks,
                    bool times_relative_to_sample, std::vector<State>* out) {
    for (State& state : *states) {
        if (times_relative_to_sample) {
            state.begin_ticks += sample_begin_ticks;
            if (state.end_ticks != kTimedTextUnbounded) state.end_ticks += sample_begin_ticks;
        }
        state.begin_ticks = std::max(state.begin_ticks, sample_begin_ticks);
        state.end_ticks = std::min(state.end_ticks, sample_end_ticks);
        if (state.begin_ticks < state.end_ticks) out->push_back(std::move(state));
    }
}

// Ticks rounded to whole milliseconds, however late; an unbounded end stays unbounded.
int64_t to_ms(int64_t ticks) {
    if (ticks == kTimedTextUnbounded) return kTimedTextUnbounded;
    return ticks / kTicksPerMs + (ticks % kTicksPerMs >= kTicksPerMs / 2 ? 1 : 0);
}

// Hours are not wrapped, so two digits hold only because to_ms caps its result; 3661001 becomes
// 01:01:01,001.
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
    size = unpadded_size(data, size);
    TtmlParser::Kept* kept = parser->kept();
    if (!parse_ttml_document_kept(kept, data, size, reason)) return false;
    clip_to_sample(&kept->states, sample_begin_ticks, sample_end_ticks, times_relative_to_sample, cues);
    return true;
}

bool ttml_sample_has_images(const char* data, size_t size) { return data && holds_png(data, size); }

bool ttml_sample_pictures(TtmlParser* parser, const char* data, size_t size, int64_t sample_begin_ticks,
                          int64_t sample_end_ticks, bool times_relative_to_sample, TimedPictures* pictures,
                          std::string* reason) {
    *pictures = TimedPictures{};
    if (!data) {
        *reason = "the document is empty";
        return false;
    }
    const size_t document_size = png_start(data, size);
    std::vector<std::string> subsamples;
    if (!split_pngs(data + document_size, size - document_size, &subsamples, reason)) return false;
    TtmlParser::Kept* kept = parser->kept();
    TimedPictures all;
    if (!read_ttml_document(data, unpadded_size(data, document_size), nullptr, false, &kept->doc, reason, &kept->xml,
                            &kept->messages) ||
        !ttml_document_pictures(kept->doc, &all, reason))
        return false;
    static const char kSubsUrn[] = "urn:mpeg:14496-30:subs:";
    for (TimedImage& image : all.images) {
        if (image.file.compare(0, sizeof kSubsUrn - 1, kSubsUrn) != 0) continue;
        const std::string number = image.file.substr(sizeof kSubsUrn - 1);
        char* end = nullptr;
        const unsigned long n = std::strtoul(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0' || n == 0 || n > subsamples.size()) continue;  // names nothing: shows nothing
        image.png = subsamples[n - 1];
        image.file.clear();
    }
    pictures->images = std::move(all.images);
    clip_to_sample(&all.states, sample_begin_ticks, sample_end_ticks, times_relative_to_sample, &pictures->states);
    return true;
}

namespace {

// Rounds the states' times to whole milliseconds (an unbounded end stays so), leaving out
// those that round to nothing.
template <class State>
void round_to_ms(std::vector<State>* states) {
    size_t kept = 0;
    for (State& state : *states) {
        const int64_t begin_ms = to_ms(state.begin_ticks), end_ms = to_ms(state.end_ticks);
        if (end_ms <= begin_ms) continue;
        state.begin_ticks = begin_ms * kTicksPerMs;
        if (end_ms != kTimedTextUnbounded) state.end_ticks = end_ms * kTicksPerMs;
        if (&(*states)[kept] != &state) (*states)[kept] = std::move(state);
        ++kept;
    }
    states->resize(kept);
}

} // namespace

bool ttml_file_cues(const char* data, size_t size, const char* fallback_charset, std::vector<TimedCue>* cues,
                    std::string* reason, const TimedTextLog& log, TimedPictures* pictures) {
    cues->clear();
    if (pictures) *pictures = TimedPictures{};
    TtmlDocument doc;
    TtmlMessages messages{log, 0};
    if (!read_ttml_document(data, size, fallback_charset, false, &doc, reason, nullptr, &messages)) return false;
    // The document's times and styles are resolved once, for its text and its images alike.
    const bool want_images = pictures && doc.has_images;
    std::vector<TtmlRun> runs;
    std::vector<TtmlImageRun> image_runs;
    if (!ttml_runs(doc, &runs, reason, want_images ? &image_runs : nullptr) || !ttml_states_of_runs(runs, cues, reason)) {
        cues->clear();
        return false;
    }
    round_to_ms(cues);
    if (want_images) {
        if (!ttml_pictures_of_runs(doc, image_runs, pictures, reason)) {
            cues->clear();
            *pictures = TimedPictures{};
            return false;
        }
        round_to_ms(&pictures->states);
        if (!pictures->states.empty()) return true;
    }
    if (cues->empty()) {
        if (!doc.has_images) *reason = "the document shows no text";
        else if (pictures) *reason = "the document shows no text, and no image that it holds or names";
        else *reason = "the document shows only images (TTML image profile), which are not supported";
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
