// The packets of muxed plain-text streams, converted to UTF-8 before the decoder sees them.
// FFmpeg's own recoding (sub_charenc) fails the whole packet on one byte the set does not
// define, and with UTF-8 its decoders refuse any invalid sequence: either way the cue is lost.
#include "charset.h"
#include "charset_shared.h"
#include "record.h"

#include <cstdlib>

namespace {

iconv_t converter_of(const TextConversion* conv) { return static_cast<iconv_t>(conv->converter); }

} // namespace

bool open_text_conversion(TextConversion* conv, const char* charenc) {
    if (charenc[0] == '\0' || is_utf8_name(charenc)) {
        conv->mode = kTextUtf8Checked;
        return true;
    }
    const iconv_t cd = iconv_open("UTF-8", charenc);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    conv->converter = cd;
    conv->mode = kTextConverted;
    return true;
}

const char* convert_packet_text(TextConversion* conv, const char* charenc, const char* data, size_t len,
                                size_t tail, size_t* out_len) {
    if (conv->mode == kTextAsRead || len == 0) return nullptr;
    // Valid UTF-8 goes as it is: no copy, no iconv.
    if (conv->mode == kTextUtf8Checked && is_valid_utf8(data, len)) return nullptr;

    Utf8Buffer buf{conv->buf, static_cast<size_t>(conv->buf_size)};
    const iconv_t cd = conv->mode == kTextConverted ? converter_of(conv) : nullptr;
    const Converted converted = convert_to_utf8(cd, resume_step(charenc), data, len, buf, tail);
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
    if (conv->converter) {
        iconv_close(converter_of(conv));
        conv->converter = nullptr;
    }
}
