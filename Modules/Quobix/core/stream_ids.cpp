// SPDX-License-Identifier: LGPL-2.1-or-later
// The numbering of selectable streams: the container's, then the video streams' caption services.
#include "stream_ids.h"

#include "HostApi/DemuxerApi.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Translates between a flat stream index and a stream plus service pair, in both directions.
// Indexes below the stream count map to themselves; higher ones are split into a video stream's
// rank and a service number. Both directions count video streams with is_video in container order,
// so they must agree on that test for an index to survive the round trip.
bool is_video(const AVStream* st) {
    return st && st->codecpar && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

} // namespace

bool resolve_stream_index(const AVFormatContext* fmt, int32_t index, StreamSelection* out) {
    if (index < 0) return false;
    if (!fmt) { // a cue list: a stream of one
        *out = {0, kOwnStream};
        return index == 0;
    }
    const int64_t streams = fmt->nb_streams;
    if (index < streams) {
        *out = {index, kOwnStream};
        return true;
    }
    // With 3 streams and index 13, after is 10: wanted is 1, the second video stream, and the
    // service is 10 % 9 + 1 = 2.
    const int64_t after = index - streams;
    int64_t wanted = after / kServicesAfterStreams;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        // The short circuit matters: wanted drops only for video streams.
        if (!is_video(fmt->streams[i]) || wanted-- > 0) continue;
        *out = {static_cast<int32_t>(i), static_cast<int32_t>(after % kServicesAfterStreams) + 1};
        return true;
    }
    return false;
}

int32_t stream_index_of(const AVFormatContext* fmt, StreamSelection selection) {
    if (!fmt) return selection.stream == 0 && selection.service == kOwnStream ? 0 : -1;
    if (selection.stream < 0 || static_cast<unsigned>(selection.stream) >= fmt->nb_streams) return -1;
    if (selection.service == kOwnStream) return selection.stream;
    if (selection.service < 1 || selection.service > kServicesAfterStreams || !is_video(fmt->streams[selection.stream])) {
        return -1;
    }
    int64_t k = 0;
    for (int32_t i = 0; i < selection.stream; ++i) k += is_video(fmt->streams[i]) ? 1 : 0;
    // The inverse of the split above: 3 + 9 * 1 + 2 - 1 gives 13 again.
    const int64_t index = int64_t{fmt->nb_streams} + kServicesAfterStreams * k + selection.service - 1;
    return index <= static_cast<int64_t>(DEMUXER_STREAM_INDEX_BITS) ? static_cast<int32_t>(index) : -1;
}
