// SPDX-License-Identifier: LGPL-2.1-or-later
// The entry point, the table of operations, the constant operations and stream selection.
#include "boundary.h"
#include "export.h"
#include "pipeline.h"
#include "reader.h"

#include "HostApi/VelkLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

int32_t demuxer_introduce_api() { return 0; }
int32_t reset_source(DemuxHandle, const wchar_t*, uint32_t) { return 1; }
int32_t demuxer_create_sourceinfo_api(DemuxHandle) { return 0; }
int32_t demuxer_create_metadata_api(DemuxHandle) { return 0; }
int32_t demuxer_get_dynamic_seekcap_api(DemuxHandle) { return 1; }
int32_t demuxer_adv_setting_api(DemuxHandle, tag_SSourceAdvSetting*) { return 0; }

StreamInfo* getstreaminfo_api(DemuxHandle h, uint32_t) {
    return &static_cast<demux_plugin_s*>(h)->stream_info;
}

int32_t demuxer_add_select_stream_api(DemuxHandle h, uint32_t stream_id, int8_t) {
    if ((stream_id & DEMUXER_STREAM_ID_MARK_BITS) != DEMUXER_STREAM_ID_MARK) return -1;
    VelkLogEx(L"[Quobix]add select stream id%d", static_cast<int>(stream_id));
    auto* inst = static_cast<demux_plugin_s*>(h);
    inst->sub_stream_index = static_cast<int32_t>(stream_id & DEMUXER_STREAM_INDEX_BITS);
    inst->sub_stream_id = stream_id;
    return 1;
}

// Once a source is open, the index must name one of its streams or a caption service of one of
// its video streams (stream_ids.h): reading, seeking and detection all index format_ctx->streams
// with the stream it resolves to; a cue list is a stream of one. Before start the value is only
// stored, and start checks it against the source; after a failed start it is only stored too.
int32_t demuxer_changeselect_stream_api(DemuxHandle h, uint32_t, uint32_t stream_index) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    if (!inst->serving) {
        inst->sub_stream_index = static_cast<int32_t>(stream_index);
        return 1;
    }
    StreamSelection next;
    if (stream_index > INT32_MAX || !resolve_stream_index(inst->format_ctx, static_cast<int32_t>(stream_index), &next)) {
        return -1;
    }
    return change_stream(inst, next) ? 1 : -1;
}

} // namespace

extern "C" QUOBIX_EXPORT int32_t ExportDemuxerAPIs(DemuxerApiTable* table) {
    table->demuxer_introduce_api = demuxer_introduce_api;
    table->demuxer_create_api = demuxer_create_api;
    table->reset_source = reset_source;
    table->demuxer_create_sourceinfo_api = demuxer_create_sourceinfo_api;
    table->demuxer_create_metadata_api = demuxer_create_metadata_api;
    table->demuxer_detect_next_sample_api = demuxer_detect_next_sample_api;
    table->demuxer_get_sample_api = demuxer_get_sample_api;
    table->demuxer_add_select_stream_api = demuxer_add_select_stream_api;
    table->demuxer_seek_api = demuxer_seek_api;
    table->demuxer_get_dynamic_seekcap_api = demuxer_get_dynamic_seekcap_api;
    table->demuxer_start_api = demuxer_start_api;
    table->getstreaminfo_api = getstreaminfo_api;
    table->demuxer_adv_setting_api = demuxer_adv_setting_api;
    table->demuxer_changeselect_stream_api = demuxer_changeselect_stream_api;
    table->demuxer_destroy_api = demuxer_destroy_api;
    table->demuxer_get_sample_api_for_mpdec = demuxer_get_sample_api_for_mpdec;
    return 1;
}
