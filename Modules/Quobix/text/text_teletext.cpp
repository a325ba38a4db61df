// SPDX-License-Identifier: LGPL-2.1-or-later
// How the DVB teletext decoder (libzvbi's) is opened: as text, for one subtitle page.
#include "text.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// Teletext descriptor (EN 300 468 6.2.43) types of subtitle pages: subtitles, and subtitles for
// the hard of hearing.
constexpr int kSubtitlePage = 0x02;
constexpr int kHardOfHearingPage = 0x05;

// The page number libzvbi's decoder compares txt_page with: magazine (1-8, sent as 0 for 8) and
// the page's two hexadecimal digits, "888". Empty when the descriptor lists no subtitle page.
std::string first_listed_subtitle_page(const uint8_t* entries, int size) {
    for (int i = 0; entries && i + 1 < size; i += 2) {
        const int type = entries[i] >> 3;
        if (type != kSubtitlePage && type != kHardOfHearingPage) continue;
        const int magazine = (entries[i] & 7) == 0 ? 8 : entries[i] & 7;
        char page[8];
        std::snprintf(page, sizeof page, "%d%02x", magazine, entries[i + 1]);
        return page;
    }
    return {};
}

} // namespace

void SetTeletextDecoderOptions(const AVCodecParameters* par, AVDictionary** options) {
    av_dict_set(options, "txt_format", "text", 0);
    const std::string page = first_listed_subtitle_page(par->extradata, par->extradata_size);
    av_dict_set(options, "txt_page", page.empty() ? "subtitle" : page.c_str(), 0);
}
