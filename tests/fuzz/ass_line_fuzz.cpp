// SPDX-License-Identifier: LGPL-2.1-or-later
// parseassfun over any decoded event line, for every field count a header can give and for
// the codec named by the first byte: the result is null or points into the line.
#include "record.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr AVCodecID kCodecs[] = {AV_CODEC_ID_ASS, AV_CODEC_ID_SSA, AV_CODEC_ID_SUBRIP,
                                 AV_CODEC_ID_TEXT, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_WEBVTT};
constexpr int32_t kMaxFields = 12; // a header with more commas than this says nothing new

demux_plugin_s* instance() {
    static demux_plugin_s* inst = [] {
        auto* p = static_cast<demux_plugin_s*>(std::calloc(1, sizeof(demux_plugin_s)));
        p->codec_ctx = avcodec_alloc_context3(nullptr);
        return p;
    }();
    return inst;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    demux_plugin_s* inst = instance();
    inst->codec_ctx->codec_id = kCodecs[data[0] % (sizeof kCodecs / sizeof kCodecs[0])];
    for (int32_t fields = 0; fields <= kMaxFields; ++fields) {
        // A fresh, exactly sized copy each round: the routine may not write, and must not
        // read past the terminator.
        std::vector<char> line(data + 1, data + size);
        line.push_back('\0');
        const size_t len = std::strlen(line.data());
        inst->ass_field_count = fields;
        const char* text = parseassfun(inst, line.data());
        if (text && (text < line.data() || text > line.data() + len)) std::abort();
    }
    if (parseassfun(inst, nullptr) != nullptr) std::abort();
    return 0;
}
