// SPDX-License-Identifier: LGPL-2.1-or-later
// The CEA-708 decoder, the CC1-CC4 filter and the CEA-608 screen behind it over any caption
// bytes. Byte 0 picks the service
// (1-63) and the form of the rest: raw cc_data triplets, or (its top bit set) DTVCC packets
// whose headers the harness keeps right, so the commands inside get deep. Byte 1 says how many
// triplets make a picture. The changes must come out in time order as UTF-8, within what eight
// windows of 15 x 42 cells can show (UTF-8 as the charset layer checks it: no surrogates); each
// channel's screen, written out, must be UTF-8 within what 15 rows of 32 cells make.
#include "cc_channel_filter.h"
#include "cea608_screen.h"
#include "cea708_decoder.h"
#include "charset_shared.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Packet mode: each packet is a header byte (sequence, size code) and as many bytes as it says,
// sent as a start triplet and data triplets.
std::vector<uint8_t> packets(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size;) {
        const uint8_t header = data[i];
        const size_t code = header & 0x3F;
        const size_t bytes = code ? code * 2 : 128;
        for (size_t k = 0; k < bytes; k += 2) {
            const uint8_t a = k == 0 ? header : (i + k < size ? data[i + k] : 0);
            const uint8_t b = i + k + 1 < size ? data[i + k + 1] : 0;
            out.insert(out.end(), {static_cast<uint8_t>(k == 0 ? 0xFF : 0xFE), a, b});
        }
        i += bytes;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int service = 1 + (data[0] & 0x3F) % 63;
    const size_t per_picture = 1 + data[1] % 32;
    const std::vector<uint8_t> triplets =
        (data[0] & 0x80) ? packets(data + 2, size - 2) : std::vector<uint8_t>(data + 2, data + 2 + (size - 2) / 3 * 3);
    const size_t count = triplets.size() / 3;

    captions::Cea708Decoder decoder(service, 10);
    captions::CaptionChange change;
    int64_t last = 0;
    // Text of eight full windows, every character italic and four bytes long.
    const size_t bound = captions::kCea708Windows * captions::kCea708MaxRows * (captions::kCea708MaxColumns * 14 + 2);
    captions::Cc608Filter filters[4] = {};
    captions::Cea608Screen screens[4];
    for (captions::Cea608Screen& screen : screens) captions::cea608_screen_reset(screen);
    // Per row: position tags, every cell a three-byte glyph with all its style tags, "\N".
    const size_t screen_bound = captions::kCea608Rows * (40 + captions::kCea608Columns * (3 + 40) + 2);
    std::string text;
    for (size_t at = 0, picture = 0; at < count; at += per_picture, ++picture) {
        const size_t n = count - at < per_picture ? count - at : per_picture;
        // Exactly sized, so ASan sees a read past the picture's triplets.
        const std::vector<uint8_t> one(triplets.begin() + static_cast<std::ptrdiff_t>(at * 3),
                                       triplets.begin() + static_cast<std::ptrdiff_t>((at + n) * 3));
        decoder.feed(one.data(), n, static_cast<int64_t>(picture));
        while (decoder.next_change(change)) {
            if (change.time < last || change.text.size() > bound || !is_valid_utf8(change.text.data(), change.text.size())) std::abort();
            last = change.time;
        }
        for (int c = 0; c < 4; ++c) {
            std::vector<uint8_t> kept(one.size());
            const size_t passed =
                captions::cc608_filter_channel(filters[c], static_cast<captions::CcChannel>(c), one.data(), n, kept.data());
            if (passed > n) std::abort();
            for (size_t k = 0; k < passed; ++k) {
                if (!captions::cea608_screen_apply(screens[c], kept[k * 3 + 1], kept[k * 3 + 2])) continue;
                captions::cea608_screen_text(screens[c], text);
                if (text.size() > screen_bound || !is_valid_utf8(text.data(), text.size())) std::abort();
            }
        }
    }
    // Time passing alone ends any delay.
    decoder.feed(nullptr, 0, INT64_MAX / 2);
    while (decoder.next_change(change))
        if (change.time < last || !is_valid_utf8(change.text.data(), change.text.size())) std::abort();
    return 0;
}
