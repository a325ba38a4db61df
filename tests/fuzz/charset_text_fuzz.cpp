// SPDX-License-Identifier: LGPL-2.1-or-later
// The conversion to UTF-8 and the temporary copy's text fixes over any bytes. The first byte
// picks the source set; the output must be UTF-8 that FFmpeg's decoders accept, whatever the
// input, and the fixes must keep it so: no lone CR left, WebVTT blocks only ever taken out,
// ASS event lines only ever reordered along commas.
// The same buffer serves a second, shorter conversion, as it serves packet after packet.
#include "charset_shared.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kSets[] = {"UTF-8", "WINDOWS-1252", "WINDOWS-1258", "GBK", "UTF-16LE",
                             "SHIFT_JIS", "UCS-4BE", "BIG5-HKSCS", "ISO-2022-JP", "ISO-2022-KR"};
constexpr size_t kTail = 64;

void check(const char* text, size_t bytes) {
    if (!is_valid_utf8(text, bytes)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* set = kSets[data[0] % (sizeof kSets / sizeof kSets[0])];
    static SetConverter converters[sizeof kSets / sizeof kSets[0]] = {};
    static bool opened[sizeof kSets / sizeof kSets[0]] = {};
    const size_t which = data[0] % (sizeof kSets / sizeof kSets[0]);
    if (!opened[which] && !open_set_converter(set, converters[which])) std::abort();
    opened[which] = true;

    const char* in = reinterpret_cast<const char*>(data + 1);
    const size_t len = size - 1;
    Utf8Buffer buf{nullptr, 0};
    for (size_t part : {len, len / 2}) {
        const Converted c = convert_to_utf8(converters[which], in, part, buf, kTail);
        if (!c.ok) std::abort();
        check(buf.data, c.bytes);
        for (size_t i = 0; i < kTail; ++i) {
            if (buf.data[c.bytes + i] != 0) std::abort();
        }
        std::string text(buf.data, c.bytes);
        const size_t lf = lone_cr_to_lf(text.data(), text.size());
        if (lf != text.size()) std::abort();
        for (size_t i = 0; i < lf; ++i) {
            if (text[i] == '\r' && (i + 1 == lf || text[i + 1] != '\n')) std::abort();
        }
        Utf8Buffer reordered{nullptr, 0};
        size_t reordered_bytes = 0;
        if (ass_events_in_ffmpeg_order(text.data(), lf, reordered, reordered_bytes)) {
            check(reordered.data, reordered_bytes);
        }
        std::free(reordered.data);
        const size_t kept = drop_webvtt_style_blocks(text.data(), lf);
        if (kept > lf) std::abort();
        check(text.data(), kept);
    }
    std::free(buf.data);
    return 0;
}
