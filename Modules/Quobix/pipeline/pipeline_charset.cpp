// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample of a text stream's first packets that its character set is named from.
#include "charset.h"
#include "ffmpeg_ptr.h"
#include "bytes_ptr.h"
#include "pipeline.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kSamplePackets = 20;
constexpr int64_t kSampleBytes = 4 * 1024 * 1024;

// Samples the selected stream's first packets and names their set. With keep, the stream's
// packets read stay queued for reading (identical to rewinding and reading them again, without
// the rewind, which makes Matroska load its whole seek index); otherwise the source is rewound.
int sample_and_name(demux_plugin_s* inst, bool keep) {
    if (!inst->format_ctx) return 0; // a cue list has no packets to sample
    // Only the bytes copied in are handed on, by their count: clearing the 4 MiB first was the
    // larger part of starting a Matroska source, and no byte of it was ever read.
    BytesPtr sample(static_cast<char*>(std::malloc(kSampleBytes)));
    PacketPtr pkt(av_packet_alloc());
    if (!sample || !pkt) return 0;

    int64_t total = 0;
    int quota = kSamplePackets;
    // The packet that ends the collection is not used: at most the 21st packet of the stream.
    while (av_read_frame(inst->format_ctx, pkt.get()) >= 0) {
        const bool ours = pkt->stream_index == inst->sub_stream_index;
        const bool last = ours && (quota == 0 || total + pkt->size > kSampleBytes);
        if (ours && !last) {
            if (pkt->size > 0) std::memcpy(sample.get() + total, pkt->data, pkt->size);
            total += pkt->size;
            --quota;
        }
        if (ours && keep && !packet_queue_push(&inst->read_ahead, pkt.get())) {
            // Out of memory: fall back to reading everything again.
            packet_queue_clear(&inst->read_ahead);
            keep = false;
        }
        av_packet_unref(pkt.get());
        if (last) break;
    }
    av_packet_unref(pkt.get());
    // Sample reading afterwards starts again with the first packets.
    if (!keep) SeekFile(inst, 0);

    if (total == 0) return 0;
    name_charset(sample.get(), static_cast<size_t>(total), inst->charenc);
    return static_cast<int>(total);
}

} // namespace

int DetectTextCharEnc(demux_plugin_s* inst) { return sample_and_name(inst, false); }

int detect_charset_keeping_packets(demux_plugin_s* inst) { return sample_and_name(inst, true); }
