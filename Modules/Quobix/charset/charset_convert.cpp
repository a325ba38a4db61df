// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversion to UTF-8: the one routine the temporary copy and the packets of muxed text streams
// share, and the UTF-8 sequence rules it and the detection judge bytes by.
#include "charset_shared.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kReplacementBytes = sizeof kReplacement - 1;
// Output bytes reserved per input byte before converting: U+FFFD for an invalid byte takes
// three, and no set iconv knows needs more per byte than that. Anything beyond grows the buffer.
constexpr size_t kBytesPerInput = 3;
// Room for what a flush releases (one held-back letter) and one last U+FFFD.
constexpr size_t kEndRoom = 8;

// What a lead byte asks for: the sequence's length (0 for a byte no sequence starts with) and
// the bounds of its second byte. No overlong forms, no surrogates, nothing above U+10FFFF.
struct Lead {
    size_t n;
    unsigned char lo, hi;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// True when the first `left` bytes at p are a well-formed sequence but for the bytes after them.
bool prefix_fits(const unsigned char* p, size_t left, const Lead& lead) {
    if (lead.n == 0) return false;
    if (left >= 2 && (p[1] < lead.lo || p[1] > lead.hi)) return false;
    for (size_t i = 2; i < left; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
    }
    return true;
}

// U+FFFE: well-formed, but FFmpeg's decoders take it for a misplaced byte-order mark and refuse
// the whole event.
bool is_fffe(const unsigned char* p, size_t left) { return left >= 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBE; }

// Bytes from p on (at most len) that are UTF-8, up to the first that is not.
size_t valid_prefix(const unsigned char* p, size_t len) {
    size_t i = 0;
    while (i < len) {
        // Eight ASCII bytes at a time: most subtitle text is mostly ASCII.
        uint64_t word;
        if (len - i >= sizeof word) {
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t n = utf8_sequence_length(p + i, len - i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

// The UTF-8 input itself, each invalid byte (and U+FFFE) replaced. buf holds 3 bytes per input
// byte and must not overlap the input.
Converted repair_utf8(const char* in, size_t len, Utf8Buffer& buf) {
    Converted result{0, false, true};
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    char* out = buf.data;
    size_t i = 0;
    while (i < len) {
        const size_t run = valid_prefix(p + i, len - i);
        std::memcpy(out, p + i, run);
        out += run;
        i += run;
        if (i == len) break;
        result.damaged = true;
        std::memcpy(out, kReplacement, kReplacementBytes);
        out += kReplacementBytes;
        if (is_fffe(p + i, len - i)) {
            i += 3;
            continue;
        }
        // A sequence the end cut short is one character lost, as iconv reports it.
        const Lead lead = lead_of(p[i]);
        if (len - i < lead.n && prefix_fits(p + i, len - i, lead)) break;
        ++i;
    }
    result.bytes = static_cast<size_t>(out - buf.data);
    return result;
}

// Flushes what cd holds back into buf after used bytes; false when memory ran out.
bool flush(iconv_t cd, Utf8Buffer& buf, size_t& used) {
    for (;;) {
        char* out = buf.data + used;
        size_t out_left = buf.capacity - used;
        const size_t r = iconv(cd, nullptr, nullptr, &out, &out_left);
        used = static_cast<size_t>(out - buf.data);
        if (r != static_cast<size_t>(-1) || errno != E2BIG) return true;
        if (!reserve(buf, buf.capacity * 2)) return false;
    }
}

Converted convert_with_iconv(const SetConverter& conv, const char* in, size_t len, Utf8Buffer& buf) {
    Converted result{0, false, true};
    const iconv_t cd = conv.cd;
    const size_t step = conv.step == 0 ? 1 : conv.step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in);  // iconv's prototype is not const-correct
    size_t from_left = len;
    size_t used = 0;
    while (from_left > 0) {
        char* out = buf.data + used;
        size_t out_left = buf.capacity - used;
        const size_t r = iconv(cd, &from, &from_left, &out, &out_left);
        const int err = errno;
        used = static_cast<size_t>(out - buf.data);
        if (r != static_cast<size_t>(-1)) {
            result.damaged = result.damaged || r != 0;  // irreversible conversions count
            break;
        }
        if (err == E2BIG) {
            if (!reserve(buf, buf.capacity * 2)) return Converted{used, result.damaged, false};
            continue;
        }
        result.damaged = true;
        if (err != EILSEQ && err != EINVAL) break;
        // A letter held back for a tone mark goes before the replacement, not after it. glibc's
        // flush also returns the converter to its initial state, which in a set with shift
        // states would read the rest of a Japanese or Korean run as ASCII; those sets hold
        // nothing back.
        if (!conv.shift_state && !flush(cd, buf, used)) return Converted{used, true, false};
        if (!reserve(buf, used + kReplacementBytes + kBytesPerInput * from_left + kEndRoom)) {
            return Converted{used, true, false};
        }
        std::memcpy(buf.data + used, kReplacement, kReplacementBytes);
        used += kReplacementBytes;
        if (err == EINVAL) {  // the input ends inside a sequence
            from_left = 0;
            break;
        }
        const size_t skip = from_left < step ? from_left : step;
        from += skip;
        from_left -= skip;
    }
    if (!flush(cd, buf, used)) return Converted{used, result.damaged, false};
    result.bytes = used;
    return result;
}

// A set's name as iconv compares it: upper case, without '-' and '_' ("utf-8" -> "UTF8").
std::string folded_name(const char* charset) {
    std::string name;
    for (const char* p = charset; *p; ++p) {
        if (*p == '-' || *p == '_') continue;
        name.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 0x20 : *p));
    }
    return name;
}

// Whether charset has shift states, judged by iconv itself: encoding a character that the
// initial state lacks and then resetting writes the sequence that returns there (ESC ( B for
// ISO-2022-JP, SI for ISO-2022-KR, '-' for UTF-7). The probes are characters every such set
// iconv knows holds at least one of; a set that holds none of them is taken as stateless.
bool has_shift_state(const char* charset) {
    const iconv_t encoder = iconv_open(charset, "UTF-8");
    if (encoder == reinterpret_cast<iconv_t>(-1)) return false;
    static const char* const kProbes[] = {
        "\xE4\xB8\x80",  // U+4E00, in every CJK set
        "\xEA\xB0\x80",  // U+AC00, Hangul
        "\xC3\xA9",       // U+00E9
    };
    bool shifts = false;
    for (const char* probe : kProbes) {
        char out[32];
        char* to = out;
        size_t to_left = sizeof out;
        char* from = const_cast<char*>(probe);
        size_t from_left = std::strlen(probe);
        iconv(encoder, nullptr, nullptr, nullptr, nullptr);
        if (iconv(encoder, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1)) continue;
        char* const reset_start = to;
        iconv(encoder, nullptr, nullptr, &to, &to_left);
        if (to != reset_start) {
            shifts = true;
            break;
        }
    }
    iconv_close(encoder);
    return shifts;
}

} // namespace

bool reserve(Utf8Buffer& buf, size_t need) {
    if (buf.capacity >= need) return true;
    size_t capacity = buf.capacity * 2;
    if (capacity < need) capacity = need;
    char* grown = static_cast<char*>(std::realloc(buf.data, capacity));
    if (!grown) return false;
    buf.data = grown;
    buf.capacity = capacity;
    return true;
}

size_t utf8_sequence_length(const unsigned char* p, size_t left) {
    if (p[0] < 0x80) return 1;
    const Lead lead = lead_of(p[0]);
    if (lead.n == 0 || left < lead.n) return 0;
    if (is_fffe(p, left)) return 0;
    return prefix_fits(p, lead.n, lead) ? lead.n : 0;
}

bool is_valid_utf8(const char* data, size_t len) {
    return valid_prefix(reinterpret_cast<const unsigned char*>(data), len) == len;
}

bool is_utf8_name(const char* charset) { return folded_name(charset) == "UTF8"; }

size_t resume_step(const char* charset) {
    const std::string name = folded_name(charset);
    auto starts = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("UTF16") || starts("UCS2") || starts("UNICODE")) return 2;
    if (starts("UTF32") || starts("UCS4") || starts("WCHART")) return 4;
    return 1;
}

bool open_set_converter(const char* charset, SetConverter& conv) {
    conv = SetConverter{nullptr, resume_step(charset), false};
    if (is_utf8_name(charset)) return true;
    const iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    conv.cd = cd;
    conv.shift_state = has_shift_state(charset);
    return true;
}

void close_set_converter(SetConverter& conv) {
    if (conv.cd) iconv_close(conv.cd);
    conv.cd = nullptr;
}

Converted convert_to_utf8(const SetConverter& conv, const char* in, size_t len, Utf8Buffer& buf, size_t tail) {
    // Every byte may become a U+FFFD: reserve that much up front so that common input never
    // grows the buffer while converting.
    if (len > (SIZE_MAX - kEndRoom - kReplacementBytes - tail) / kBytesPerInput) return Converted{0, false, false};
    if (!reserve(buf, kBytesPerInput * len + kEndRoom + kReplacementBytes + tail)) return Converted{0, false, false};
    Converted result = conv.cd ? convert_with_iconv(conv, in, len, buf) : repair_utf8(in, len, buf);
    if (conv.cd && result.ok && !is_valid_utf8(buf.data, result.bytes)) {
        // What FFmpeg's decoders would still refuse: U+FFFE from UTF-16 or GB18030, values above
        // U+10FFFF from UCS-4. Rare enough for a copy of the output.
        const std::string converted(buf.data, result.bytes);
        if (!reserve(buf, kBytesPerInput * converted.size() + kEndRoom + tail)) return Converted{0, true, false};
        result = repair_utf8(converted.data(), converted.size(), buf);
    }
    if (!reserve(buf, result.bytes + tail)) return Converted{result.bytes, result.damaged, false};
    std::memset(buf.data + result.bytes, 0, tail);
    return result;
}
