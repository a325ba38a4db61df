// The packets of muxed plain-text streams, converted to UTF-8 before the decoder sees them.
// FFmpeg's own recoding (sub_charenc) fails the whole packet on one byte the set does not
// define, and with UTF-8 its decoders refuse any invalid sequence: either way the cue is lost.
#include "charset.h"
#include "charset_shared.h"
#include "record.h"

#include <climits>
#include <cstdlib>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

const SetConverter* converter_of(const demux_plugin_s* inst) {
    return static_cast<const SetConverter*>(inst->text_converter);
}

} // namespace

bool open_text_conversion(demux_plugin_s* inst) {
    const char* charenc = inst->charenc;
    if (charenc[0] == '\0' || is_utf8_name(charenc)) {
        inst->text_conversion = kTextUtf8Checked;
    } else {
        auto* conv = new (std::nothrow) SetConverter;
        if (!conv) return false;
        if (!open_set_converter(charenc, *conv)) {
            delete conv;
            return false;
        }
        inst->text_converter = conv;
        inst->text_conversion = kTextConverted;
    }
    inst->text_packet = av_packet_alloc();
    return inst->text_packet != nullptr;
}

AVPacket* text_packet_for_decoder(demux_plugin_s* inst, AVPacket* pkt) {
    if (inst->text_conversion == kTextAsRead || pkt->size <= 0) return pkt;
    const char* data = reinterpret_cast<const char*>(pkt->data);
    const size_t len = static_cast<size_t>(pkt->size);
    // Valid UTF-8 goes as it is: no copy, no iconv.
    if (inst->text_conversion == kTextUtf8Checked && is_valid_utf8(data, len)) return pkt;

    Utf8Buffer buf{inst->text_buf, static_cast<size_t>(inst->text_buf_size)};
    static const SetConverter kUtf8Repair{nullptr, 1, false};
    const SetConverter& conv = inst->text_conversion == kTextConverted ? *converter_of(inst) : kUtf8Repair;
    const Converted converted = convert_to_utf8(conv, data, len, buf, AV_INPUT_BUFFER_PADDING_SIZE);
    inst->text_buf = buf.data;
    inst->text_buf_size = buf.capacity;
    if (!converted.ok || converted.bytes > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return pkt;

    // The decoder only reads the packet (avcodec_decode_subtitle2 takes no reference when it does
    // not recode), so it may point into our buffer without being reference-counted. Its
    // properties (times, side data such as a SubRip cue's position) are the original's.
    AVPacket* out = inst->text_packet;
    av_packet_unref(out);
    if (av_packet_copy_props(out, pkt) < 0) return pkt;
    out->data = reinterpret_cast<uint8_t*>(buf.data);
    out->size = static_cast<int>(converted.bytes);
    return out;
}

void close_text_converter(demux_plugin_s* inst) {
    if (!inst->text_converter) return;
    auto* conv = static_cast<SetConverter*>(inst->text_converter);
    close_set_converter(*conv);
    delete conv;
    inst->text_converter = nullptr;
}
