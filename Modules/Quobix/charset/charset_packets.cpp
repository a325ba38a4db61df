// SPDX-License-Identifier: LGPL-2.1-or-later
// The packets of muxed plain-text streams, converted to UTF-8 before the decoder sees them.
// FFmpeg's own recoding (sub_charenc) fails the whole packet on one byte the set does not
// define, and with UTF-8 its decoders refuse any invalid sequence: either way the cue is lost.
#include "charset.h"
#include "charset_shared.h"
#include "record.h"

#include <cstdlib>
#include <new>

namespace {

SetConverter* converter_of(const TextConversion* conv) { return static_cast<SetConverter*>(conv->converter); }

} // namespace

bool open_text_conversion(TextConversion* conv, const char* charenc) {
    if (charenc[0] == '\0' || is_utf8_name(charenc)) {
        conv->mode = kTextUtf8Checked;
        return true;
    }
    auto* set = new (std::nothrow) SetConverter;
    if (!set) return false;
    if (!open_set_converter(charenc, *set)) {
        delete set;
        return false;
    }
    conv->converter = set;
    conv->mode = kTextConverted;
    return true;
}

const char* convert_packet_text(TextConversion* conv, const char* data, size_t len, size_t tail,
                                size_t* out_len) {
    if (conv->mode == kTextAsRead || len == 0) return nullptr;
    // Valid UTF-8 goes as it is: no copy, no iconv.
    if (conv->mode == kTextUtf8Checked && is_valid_utf8(data, len)) return nullptr;

    Utf8Buffer buf{conv->buf, static_cast<size_t>(conv->buf_size)};
    static const SetConverter kUtf8Repair{nullptr, 1, false};
    const SetConverter& set = conv->mode == kTextConverted ? *converter_of(conv) : kUtf8Repair;
    const Converted converted = convert_to_utf8(set, data, len, buf, tail);
    conv->buf = buf.data;
    conv->buf_size = buf.capacity;
    if (!converted.ok) return nullptr;
    *out_len = converted.bytes;
    return buf.data;
}

void release_text_conversion(TextConversion* conv) {
    if (conv->buf) {
        std::free(conv->buf);
        conv->buf = nullptr;
        conv->buf_size = 0;
    }
    if (SetConverter* set = converter_of(conv)) {
        close_set_converter(*set);
        delete set;
        conv->converter = nullptr;
    }
}
