// SPDX-License-Identifier: LGPL-2.1-or-later
// Creating and destroying instances.
#include "boundary.h"
#include "charset.h"
#include "pipeline.h"
#include "reader.h"
#include "sample.h"

#include "Common/utf.h"
#include "HostApi/VelkLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The path is opened by its UTF-8 form later: one that the record or the encoder would cut
// names a different file, so it is refused here rather than opened truncated.
bool path_fits(const wchar_t* path) {
    return std::wcslen(path) < static_cast<size_t>(kPathChars) && WideFitsUTF8Limit(path);
}

// Stores the user's character set in charenc; false when its UTF-8 form does not fit.
bool store_user_charenc(demux_plugin_s* inst, const wchar_t* name) {
    if (!WideFitsUTF8Limit(name)) return false;
    char narrow[kNarrowScratch] = {};
    WideToUTF8(name, narrow);
    const size_t len = std::strlen(narrow);
    if (len >= static_cast<size_t>(kCharencBytes)) return false;
    std::memcpy(inst->charenc, narrow, len + 1);
    return true;
}

} // namespace

DemuxHandle demuxer_create_api(const wchar_t* path, const tag_DecoderParamSetting* param) {
    // FFmpeg registers its formats and codecs itself since 4.0; nothing to call first.
    auto* inst = static_cast<demux_plugin_s*>(std::calloc(1, sizeof(demux_plugin_s)));
    if (!inst) {
        VelkLogEx(L"[Quobix]demuxer_create_api Failed \n");
        return nullptr;
    }
    VelkLogEx(L"[Quobix]demuxer_create_api");
    std::memset(inst, 0, sizeof(*inst));

    if (!path_fits(path)) {
        VelkLogEx(L"[Quobix]demuxer_create_api path too long, refused \n");
        std::free(inst);
        return nullptr;
    }
    std::wcscpy(inst->src_path, path);
    inst->sub_stream_index = -1;
    inst->pending_seek = kNoPendingSeek;
    inst->video_stream_index = -1;

    if (param && param->charenc && !store_user_charenc(inst, param->charenc)) {
        VelkLogEx(L"[Quobix]demuxer_create_api charenc too long, refused \n");
        std::free(inst);
        return nullptr;
    }
    VelkLogEx(L"[Quobix]demuxer_create_api success \n");
    return inst;
}

void demuxer_destroy_api(DemuxHandle h) {
    if (!h) return;
    auto* inst = static_cast<demux_plugin_s*>(h);
    VelkLogEx(L"[Quobix]Destroy decoder");

    avformat_close_input(&inst->format_ctx);

    if (inst->cur_frame) {
        std::free(inst->cur_frame);
        inst->cur_frame = nullptr;
    }

    if (inst->sample_buf) {
        std::free(inst->sample_buf);
        inst->sample_buf = nullptr;
    }

    free_read_ahead(inst);
    std::free(inst->spare_lines.bytes);
    inst->spare_lines = EventLines{};
    av_packet_free(&inst->packet);
    release_picture_scaler(inst);
    // The reader, its decoder and the conversion its packets may point into, in that order.
    release_reader(inst);

    remove_temp_copy(inst); // start normally removed it already

    std::free(inst);
    VelkLogEx(L"[Quobix]Destroy decoder end");
}
