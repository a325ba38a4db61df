// SPDX-License-Identifier: LGPL-2.1-or-later
// The head of a text file as a format probe is to read it: FFmpeg's subtitle probes look for
// ASCII patterns in bytes, which a UTF-16 or UTF-32 file spreads over its code units.
#include "charset.h"
#include "charset_shared.h"
#include "record.h"

#include <cstdlib>

namespace {

// The set a byte-order mark names, with the mark read (iconv's "UTF-16" and "UTF-32" take it
// and leave it out of their output); null without one. UTF-32LE's mark begins like UTF-16LE's.
const char* set_of_byte_order_mark(const unsigned char* p, size_t len) {
    if (len >= 4 && ((p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) ||
                     (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF))) {
        return "UTF-32";
    }
    if (len >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return "UTF-16";
    return nullptr;
}

// UTF-16, UTF-32 and their UCS names: the sets whose code units are wider than a byte.
bool is_wide_set(const char* name) { return name && name[0] && resume_step(name) > 1; }

} // namespace

void text_for_probe(const char* data, size_t len, const char* charenc, std::string* out) {
    const char* set = set_of_byte_order_mark(reinterpret_cast<const unsigned char*>(data), len);
    if (!set && is_wide_set(charenc)) set = charenc;
    char detected[kCharencBytes] = {};
    if (!set && detect_wide_set(data, len, detected)) set = detected;
    out->assign(data, len);
    if (!set) return;
    SetConverter conv;
    if (!open_set_converter(set, conv)) return;
    Utf8Buffer buf{nullptr, 0};
    // A head cut inside a code unit ends in one U+FFFD, which no probe minds.
    const Converted converted = convert_to_utf8(conv, data, len, buf, 0);
    close_set_converter(conv);
    if (converted.ok && buf.data) out->assign(buf.data, converted.bytes);
    std::free(buf.data);
}
