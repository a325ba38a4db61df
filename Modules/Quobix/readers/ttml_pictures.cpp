// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML image subtitles made picture events (ttml_pictures.h).
#include "ttml_pictures.h"
#include "ffmpeg_ptr.h"
#include "record.h"

#include "Common/strconv.h"
#include "HostApi/VelkLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// No subtitle image comes near this; a larger file is refused before it is read.
constexpr int64_t kMaxImageFileBytes = int64_t{64} << 20;

// Each byte is widened to 32 bits before the shift, because a byte of 0x80 or more promoted to
// plain int would overflow when shifted by 24. The bytes 00 00 01 40 give 320.
uint32_t big_endian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The size its IHDR chunk gives: false for bytes that do not start as a PNG.
bool png_size(const std::string& png, uint32_t* width, uint32_t* height) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data());
    // The length test must come first, as it covers every read below: 8 signature bytes, 4 of
    // chunk length, 4 of chunk type, then width and height at offsets 16 and 20, ending at byte
    // 24.
    if (png.size() < 24 || std::memcmp(p, kPngSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    *width = big_endian32(p + 16);
    *height = big_endian32(p + 20);
    return true;
}

// A name the document may use for a file beside it: relative, no URL scheme, no "." or ".."
// part, no empty part.
bool plain_relative_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    // The colon rules out a scheme. A NUL inside the name would end it early once it is passed on
    // as a C string, so the path resolved would not be the name tested here.
    if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: "a/" gives the part "a", then
    // start is 2 and the empty part there is refused. "img/a.png" gives "img" and "a.png", then
    // start is 10, past the size of 9, and the loop ends.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

// realpath allocates its result with malloc when given no buffer, so it must go back through free,
// not delete.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocedPath = std::unique_ptr<char, FreeDeleter>;

} // namespace

// Turns the bytes of one PNG file into tightly packed RGBA rows. The width is set only once
// nothing can fail any more, so a refused image stays as reset, and picture_event_of passes over
// images of width 0.
bool decode_png_rgba(const std::string& png, RgbaImage* image, std::string* reason) {
    *image = RgbaImage{};
    uint32_t width = 0, height = 0;
    if (!png_size(png, &width, &height) || width == 0 || height == 0) {
        *reason = "the image is not a PNG";
        return false;
    }
    if (int64_t{width} * height > kMaxPicturePixels) {
        *reason = "the PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels is larger than the picture limit";
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // FFmpeg takes the packet size as an int and adds its padding to it, so the bound keeps both
    // the cast and that sum within range.
    if (!ctx || !pkt || !frame || png.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        *reason = "the PNG decoder could not be set up";
        return false;
    }
    // The decoder applies the limit itself as well, to the size it works out while decoding.
    ctx->max_pixels = kMaxPicturePixels;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0 || av_new_packet(pkt.get(), static_cast<int>(png.size())) < 0) {
        *reason = "the PNG decoder could not be set up";
        return false;
    }
    // The bytes are copied because av_new_packet's buffer has the padding FFmpeg's decoders may
    // read past the data, which the string does not promise.
    std::memcpy(pkt->data, png.data(), png.size());
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0 ||
        frame->width <= 0 || frame->height <= 0) {
        *reason = "the PNG decoder refused the image";
        return false;
    }
    // Source and target sizes are equal, so nothing is scaled: only the pixel format changes,
    // whichever one the PNG decoded to.
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (!sws) {
        *reason = "the PNG's pixel format cannot be converted";
        return false;
    }
    image->width = frame->width;
    image->height = frame->height;
    // The 64 spare bytes give swscale's vector code room past the last row; they are cut off after
    // the conversion. A 10 x 4 image has 224 bytes during it and 160 afterwards.
    image->pixels.resize(static_cast<size_t>(frame->width) * frame->height * 4 + 64);
    uint8_t* dst[4] = {image->pixels.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {frame->width * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    sws_freeContext(sws);
    image->pixels.resize(static_cast<size_t>(frame->width) * frame->height * 4);
    return true;
}

// The name is tested as text first, then the document and the image are both resolved to real
// paths, since only resolved paths can be compared for lying in the same folder.
bool read_image_beside(const wchar_t* document_path, const std::string& name, std::string* png, std::string* reason) {
    png->clear();
    if (!plain_relative_name(name)) {
        *reason = "the image \"" + name + "\" is not a file in the document's own folder";
        return false;
    }
    char document[kNarrowScratchBytes];
    WideToNarrowPath(document_path, document);
    MallocedPath real_document(realpath(document, nullptr));
    if (!real_document) {
        *reason = "the document's folder cannot be resolved";
        return false;
    }
    std::string folder(real_document.get());
    // The slash is kept: "/films/a.ttml" gives "/films/". Without it, the prefix comparison below
    // would also accept "/films-old/x.png".
    folder.resize(folder.rfind('/') + 1);
    const std::string wanted = folder + name;
    MallocedPath real_image(realpath(wanted.c_str(), nullptr));
    if (!real_image) {
        *reason = "the image \"" + name + "\" cannot be found beside the document";
        return false;
    }
    // A link may point anywhere: what it resolves to must still lie in the folder.
    if (std::strncmp(real_image.get(), folder.c_str(), folder.size()) != 0) {
        *reason = "the image \"" + name + "\" leads out of the document's own folder";
        return false;
    }
    // The path is already resolved, so a link found as its last part has appeared since, and
    // O_NOFOLLOW refuses it. The type and size are asked of the open descriptor, so they describe
    // the very file that is read.
    const int fd = open(real_image.get(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st = {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxImageFileBytes) {
        if (fd >= 0) close(fd);
        *reason = "the image \"" + name + "\" is not a readable file of at most 64 MiB";
        return false;
    }
    png->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may deliver less than asked, so it is repeated until the size is reached. An early end
    // or an error stops the loop, and what arrived is still returned as success, for
    // decode_png_rgba to judge.
    while (got < png->size()) {
        const ssize_t n = read(fd, &(*png)[got], png->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    png->resize(got);
    return true;
}

// The result has one entry per image, at the same index, because placements refer to images by
// index. A refused image therefore keeps its slot, and the others are still decoded.
std::vector<RgbaImage> decode_timed_images(const TimedPictures& pictures, const wchar_t* document_path) {
    std::vector<RgbaImage> decoded(pictures.images.size());
    std::string bytes, reason;
    for (size_t i = 0; i < pictures.images.size(); ++i) {
        const TimedImage& image = pictures.images[i];
        const std::string* png = &image.png;
        bool ok = true;
        // An image without bytes of its own is looked up by file name, which needs a document path
        // to start from.
        if (png->empty()) {
            ok = document_path && read_image_beside(document_path, image.file, &bytes, &reason);
            if (!document_path) reason = "the image \"" + image.file + "\" names a file, and the track has no folder";
            png = &bytes;
        }
        if (ok) ok = decode_png_rgba(*png, &decoded[i], &reason);
        if (!ok) VelkLogEx(L"[Quobix]TTML image refused: %s \n", reason.c_str());
    }
    return decoded;
}

bool picture_event_of(const TimedPictureState& state, const std::vector<RgbaImage>& images, int64_t start_ticks,
                      int64_t duration_ticks, TimedEvent* out) {
    // Whatever out held is overwritten without being freed, so it must own nothing on entry.
    std::memset(out, 0, sizeof *out);
    out->kind = EventKind::Picture;
    out->start_ticks = start_ticks;
    out->end = EventEnd::Given;
    out->duration_ticks = duration_ticks;
    out->limit_ticks = kEventNoTime;
    // The extremes start reversed so that the first decoded image sets all four. Images of 200 x
    // 40 at (100, 50) and 100 x 30 at (250, 80) give left 100, top 50, right 350, bottom 110: a
    // picture of 250 x 60.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const TimedImagePlacement& at : state.shown) {
        const RgbaImage& image = images[static_cast<size_t>(at.image)];
        if (image.width == 0) continue;
        left = std::min(left, at.x);
        top = std::min(top, at.y);
        right = std::max(right, at.x + image.width);
        bottom = std::max(bottom, at.y + image.height);
    }
    if (left == INT64_MAX) return true;  // nothing decoded: an empty picture
    const int64_t width = right - left, height = bottom - top;
    // Too large a picture still returns true, with an event that has no pixels: false is kept for
    // memory running out.
    if (width * height > kMaxPicturePixels) {
        VelkLogEx(L"[Quobix]TTML images refused: together they pass the picture limit \n");
        return true;
    }
    auto* composed = static_cast<ComposedPicture*>(std::calloc(1, sizeof(ComposedPicture)));
    if (!composed) return false;
    const size_t stride = static_cast<size_t>(width) * 4;
    // A line and a SIMD block to spare, zeroed: swscale reads past the last line of a picture
    // of odd height for its last chroma row.
    composed->buffer = static_cast<uint8_t*>(av_mallocz(stride * static_cast<size_t>(height + 1) + 64));
    if (!composed->buffer) {
        std::free(composed);
        return false;
    }
    composed->x = static_cast<int32_t>(left);
    composed->y = static_cast<int32_t>(top);
    composed->width = static_cast<int32_t>(width);
    composed->height = static_cast<int32_t>(height);
    composed->layout = PixelLayout::Rgba;
    composed->planes[0] = composed->buffer;
    composed->linesize[0] = static_cast<int32_t>(stride);
    // Later images overwrite earlier ones where they overlap, transparent pixels included, as
    // the rectangles of a bitmap event do.
    for (const TimedImagePlacement& at : state.shown) {
        const RgbaImage& image = images[static_cast<size_t>(at.image)];
        if (image.width == 0) continue;
        const size_t line = static_cast<size_t>(image.width) * 4;
        for (int row = 0; row < image.height; ++row) {
            // Positions count from the box's corner, so the offsets cannot be negative. In the
            // example above the stride is 1000 and the second image starts at 30 * 1000 + 150 * 4
            // = 30600. Pixels no image covers stay zero, hence transparent.
            uint8_t* dst = composed->buffer + static_cast<size_t>(at.y - top + row) * stride +
                           static_cast<size_t>(at.x - left) * 4;
            std::memcpy(dst, image.pixels.data() + static_cast<size_t>(row) * line, line);
        }
    }
    // The event takes over the picture only when it is complete, so a failed allocation leaves
    // nothing in out to free.
    out->composed = composed;
    return true;
}
