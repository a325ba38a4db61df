// Character-set detection: which set a subtitle text uses, asked of uchardet over a sample of
// the selected stream's first packets, or over a whole file in memory.
#include "charset.h"
#include "charset_shared.h"
#include "ffmpeg_ptr.h"
#include "pipeline.h"
#include "record.h"

#include "Common/strconv.h"
#include "HostApi/VelkLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <strings.h>
#include <uchardet/uchardet.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kSamplePackets = 20;
constexpr int64_t kSampleBytes = 4 * 1024 * 1024;

struct DeleteDetector {
    void operator()(uchardet_t d) const { uchardet_delete(d); }
};
using DetectorPtr = std::unique_ptr<uchardet, DeleteDetector>;

struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
};

// True when data is well-formed UTF-8 with at least one multi-byte sequence. Seven-bit text
// (ASCII, but also ISO-2022-JP or HZ) does not count: uchardet tells those apart.
bool is_multibyte_utf8(const char* data, size_t len) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    return std::any_of(p, p + len, [](unsigned char b) { return b >= 0x80; }) && is_valid_utf8(data, len);
}

// Names the set of len bytes of data into out (kCharencBytes), "UTF-8" when nothing else fits.
void name_charset(const char* data, size_t len, char* out) {
    // uchardet 0.0.7 sometimes takes valid UTF-8 for a single-byte set (an English paragraph
    // with "km²" comes back as ISO-8859-13), and converting from that garbles every non-ASCII
    // character. Well-formed multi-byte UTF-8 is all but never anything else.
    if (is_multibyte_utf8(data, len)) {
        std::strcpy(out, kUtf8);
        return;
    }
    DetectorPtr detector(uchardet_new());
    const char* name = nullptr;
    if (detector) {
        uchardet_handle_data(detector.get(), data, len);
        uchardet_data_end(detector.get());
        name = uchardet_get_charset(detector.get());
    }
    // 0.0.7 answers "ASCII" for pure ASCII text where older releases answered "". ASCII is a
    // subset of UTF-8; naming it would make later non-ASCII text undecodable.
    if (name && strcasecmp(name, "ASCII") == 0) name = kUtf8;
    // Japanese subtitles are written in Windows' code page 932. glibc's SHIFT_JIS reads 0x5C as
    // the yen sign and 0x7E as an overline, so every "\N" and override tag of a script would
    // turn into text; CP932 reads the same letters and keeps ASCII as it is.
    if (name && strcasecmp(name, "SHIFT_JIS") == 0) name = "CP932";
    if (!name || !*name) {
        // No answer (0.0.7 has none for many short texts in Windows code pages). Taken as UTF-8,
        // bytes that are not would lose every non-ASCII character; the set of the user's own
        // language is the likeliest one.
        name = kUtf8;
        if (!is_valid_utf8(data, len)) {
            const char* locale = "";
            name = legacy_charset_of_user(&locale);
            wchar_t wide_locale[kCharencBytes];
            wchar_t wide_name[kCharencBytes];
            NarrowToWide(locale, wide_locale, kCharencBytes);
            NarrowToWide(name, wide_name, kCharencBytes);
            VelkLogEx(L"[Quobix]Charset not detected, set of the user's locale \"%ls\" :%ls \n", wide_locale,
                      wide_name);
        }
    }
    const size_t n = strnlen(name, kCharencBytes - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}

// Samples the selected stream's first packets and names their set. With keep, the stream's
// packets read stay queued for reading (identical to rewinding and reading them again, without
// the rewind, which makes Matroska load its whole seek index); otherwise the source is rewound.
int sample_and_name(demux_plugin_s* inst, bool keep) {
    // Only the bytes copied in are handed on, by their count: clearing the 4 MiB first was the
    // larger part of starting a Matroska source, and no byte of it was ever read.
    std::unique_ptr<char, FreeBytes> sample(static_cast<char*>(std::malloc(kSampleBytes)));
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
        if (ours && keep && !read_ahead_push(inst, pkt.get())) {
            // Out of memory: fall back to reading everything again.
            read_ahead_clear(inst);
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

void checktextdatacharenc(char* data, int len, char* out) {
    name_charset(data, len > 0 ? static_cast<size_t>(len) : 0, out);
}
