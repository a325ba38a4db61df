// SPDX-License-Identifier: LGPL-2.1-or-later
#include "png_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dump {
namespace {

// Turns a YUVA picture sample into a PNG file: the planes are checked, converted to RGBA by
// libswscale, compressed into a packet in memory, and only then is the file opened, so an earlier
// failure leaves the path untouched. The deleters let unique_ptr own FFmpeg's objects, so each
// early return releases them. The scaler context belongs to the PngWriter and is carried from one
// call to the next.
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using CodecPtr = std::unique_ptr<AVCodecContext, FreeCodec>;

std::string av_error_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Encodes one RGBA frame as a PNG image.
bool encode_png(const AVFrame* rgba, PacketPtr* out, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) {
        *error = "this FFmpeg has no png encoder";
        return false;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    PacketPtr pkt(av_packet_alloc());
    if (!ctx || !pkt) {
        *error = "out of memory";
        return false;
    }
    ctx->width = rgba->width;
    ctx->height = rgba->height;
    ctx->pix_fmt = AV_PIX_FMT_RGBA;
    // FFmpeg refuses to open a video encoder without a time base. A single picture has no timing,
    // so the value does not matter beyond being valid.
    ctx->time_base = AVRational{1, 1};
    int err = avcodec_open2(ctx.get(), codec, nullptr);
    // Each step runs only if the one before succeeded, so err keeps the first failure for the
    // message below.
    if (err >= 0) err = avcodec_send_frame(ctx.get(), rgba);
    if (err >= 0) err = avcodec_receive_packet(ctx.get(), pkt.get());
    if (err < 0) {
        *error = "png encoding failed: " + av_error_text(err);
        return false;
    }
    *out = std::move(pkt);
    return true;
}

}  // namespace

// sws_freeContext accepts null, so a writer that was given no picture needs no special case.
PngWriter::~PngWriter() { sws_freeContext(sws_); }

bool PngWriter::write(const MEDIA_FRAME& frame, const std::string& path, std::string* error) {
    const int w = frame.width, h = frame.height;
    if (frame.kind != kSampleKindPicture || w <= 0 || h <= 0 || !frame.data[0] || !frame.data[3]) {
        *error = "the picture is empty";
        return false;
    }
    // Hands back the same context when all parameters match; otherwise it frees the old one and
    // makes a new one. The result must therefore replace sws_, even when it is null, or the
    // destructor would free a dead pointer.
    sws_ = sws_getCachedContext(sws_, w, h, AV_PIX_FMT_YUVA420P, w, h, AV_PIX_FMT_RGBA,
                                SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                nullptr);
    FramePtr rgba(av_frame_alloc());
    if (!sws_ || !rgba) {
        *error = "cannot set up the RGBA conversion";
        return false;
    }
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = w;
    rgba->height = h;
    // The format and both dimensions must be set before this call, which sizes the buffer from
    // them. Alignment 0 lets FFmpeg choose, so a line may be longer than w * 4 bytes and
    // rgba->linesize has to be used.
    if (av_frame_get_buffer(rgba.get(), 0) < 0) {
        *error = "out of memory";
        return false;
    }
    // The alpha plane has the Y line size; the sample does not store it separately.
    const uint8_t* const src[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    const int src_linesize[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[0]};
    sws_scale(sws_, src, src_linesize, 0, h, rgba->data, rgba->linesize);

    PacketPtr png;
    if (!encode_png(rgba.get(), &png, error)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(png->data, 1, static_cast<size_t>(png->size), f) ==
                         static_cast<size_t>(png->size);
    // fclose stands first in the condition so that the file is closed even after a short write. It
    // also flushes buffered data, so a full disk may show up only here.
    if (std::fclose(f) != 0 || !written) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        // Removes the partial file, so that a failed call leaves no truncated PNG.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace dump
