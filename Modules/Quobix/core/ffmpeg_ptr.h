// Owning handles for FFmpeg objects acquired and released within one call. Named deleters
// keep unique_ptr honest about how each object must go, so error paths cannot leak.
// The instance record itself stays plain: these never live in it.
#ifndef QUOBIX_FFMPEG_PTR_H
#define QUOBIX_FFMPEG_PTR_H

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;

// One decoded event; freed only when the decoder reported one, as avsubtitle_free expects
// an AVSubtitle the decoder filled.
class SubtitleGuard {
public:
    SubtitleGuard() = default;
    SubtitleGuard(const SubtitleGuard&) = delete;
    SubtitleGuard& operator=(const SubtitleGuard&) = delete;
    ~SubtitleGuard() {
        if (got) avsubtitle_free(&sub);
    }
    AVSubtitle sub{};
    int got = 0;
};

#endif
