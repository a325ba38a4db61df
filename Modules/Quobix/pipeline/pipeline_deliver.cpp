// SPDX-License-Identifier: LGPL-2.1-or-later
// Handing the current sample to the host: as a copy into its record, or as a pointer to ours.
#include "pipeline.h"

#include <cstring>

namespace {

bool may_deliver(const demux_plugin_s* inst, uint32_t stream_id) {
    return stream_id == inst->sub_stream_id && !inst->eof && inst->cur_frame;
}

} // namespace

int32_t demuxer_get_sample_api(DemuxHandle h, MEDIA_FRAME* frame, uint32_t stream_id) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    if (!may_deliver(inst, stream_id)) return -1;
    const MEDIA_FRAME* cur = inst->cur_frame;
    frame->timestamp = cur->timestamp;
    frame->timestamp_copy = cur->timestamp;
    if (cur->kind == kSampleKindPicture) {
        // Dimensions and times only: the planes reach the host through the pointer delivery.
        frame->kind = kSampleKindPicture;
        frame->plane_count_aux = 2;
        frame->width = cur->width;
        frame->height = cur->height;
        frame->copy_linesize_y = cur->copy_linesize_y;
        frame->copy_linesize_c = cur->copy_linesize_c;
        frame->display_width = cur->display_width;
        frame->display_height = cur->display_height;
        inst->stream_info.sample_kind = kSampleKindPicture;
    } else {
        frame->kind = kSampleKindText;
        frame->kind_aux = 0;
        if (cur->text_size > 0) {
            std::memcpy(frame->data[0], cur->data[0], static_cast<size_t>(cur->text_size));
        }
        frame->text_size = cur->text_size;
        inst->stream_info.sample_kind = kSampleKindText;
    }
    return 1;
}

int32_t demuxer_get_sample_api_for_mpdec(DemuxHandle h, MEDIA_FRAME** frame, uint32_t stream_id) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    if (!may_deliver(inst, stream_id)) return -1;
    *frame = inst->cur_frame;
    return 1;
}
