// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML time expressions: clock times (hh:mm:ss, hh:mm:ss.fraction, hh:mm:ss:frames[.sub])
// and offset times (a number and one of h, m, s, ms, f, t).
#include "ttml_document.h"

#include <cmath>
#include <cstring>

namespace {

constexpr long double kTicksPerSecond = 10000000.0L;
constexpr long double kMaxSeconds = 1000.0L * 3600.0L;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, then an optional '.' and digits, at *p; advances *p past them.
bool read_number(const char** p, long double* value, bool allow_fraction) {
    const char* s = *p;
    if (!is_digit(*s)) return false;
    long double v = 0;
    int digits = 0;
    for (; is_digit(*s); ++s) {
        // More digits than a time can use are refused rather than overflowed.
        if (++digits > 12) return false;
        v = v * 10 + (*s - '0');
    }
    if (allow_fraction && *s == '.') {
        ++s;
        if (!is_digit(*s)) return false;
        long double scale = 0.1L;
        for (; is_digit(*s); ++s, scale /= 10) v += (*s - '0') * scale;
    }
    *value = v;
    *p = s;
    return true;
}

// hh:mm:ss followed by nothing, .fraction, or :frames[.subframes].
bool read_clock_time(const char* s, const TtmlTiming& timing, long double* seconds) {
    long double h = 0, m = 0, sec = 0;
    if (!read_number(&s, &h, false) || *s++ != ':') return false;
    if (!read_number(&s, &m, false) || *s++ != ':') return false;
    if (!read_number(&s, &sec, true)) return false;
    long double total = h * 3600 + m * 60 + sec;
    if (*s == ':') {
        ++s;
        long double frames = 0;
        if (!read_number(&s, &frames, false)) return false;
        if (*s == '.') {
            ++s;
            long double sub = 0;
            if (!read_number(&s, &sub, false)) return false;
            frames += sub / timing.sub_frame_rate;
        }
        total += frames / timing.frame_rate;
    }
    if (*s) return false;
    *seconds = total;
    return true;
}

bool read_offset_time(const char* s, const TtmlTiming& timing, long double* seconds) {
    long double v = 0;
    if (!read_number(&s, &v, true)) return false;
    if (!std::strcmp(s, "h")) v *= 3600;
    else if (!std::strcmp(s, "m")) v *= 60;
    else if (!std::strcmp(s, "s")) {}
    else if (!std::strcmp(s, "ms")) v /= 1000;
    else if (!std::strcmp(s, "f")) v /= timing.frame_rate;
    else if (!std::strcmp(s, "t")) v /= timing.tick_rate;
    else return false;
    *seconds = v;
    return true;
}

} // namespace

int64_t parse_ttml_time(const char* text, const TtmlTiming& timing) {
    if (!text) return kTtmlNoTime;
    while (is_xml_space(*text)) ++text;
    // Surrounding blanks are allowed by the attribute's type; copy to trim the trailing ones.
    char buf[64];
    size_t n = std::strlen(text);
    while (n && is_xml_space(text[n - 1])) --n;
    if (n == 0 || n >= sizeof buf) return kTtmlNoTime;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    long double seconds = 0;
    bool clock = std::strchr(buf, ':') != nullptr;
    if (!(clock ? read_clock_time(buf, timing, &seconds) : read_offset_time(buf, timing, &seconds)))
        return kTtmlNoTime;
    if (!(seconds >= 0) || seconds > kMaxSeconds) return kTtmlNoTime;
    return static_cast<int64_t>(std::llround(seconds * kTicksPerSecond));
}
