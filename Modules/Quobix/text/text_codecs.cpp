// SPDX-License-Identifier: LGPL-2.1-or-later
// Which subtitle codecs carry text, and how a stream of each codec is announced to the host:
// its four-character code, its sample kind, and how many fields precede the text of a decoded
// event line.
#include "record.h"
#include "text.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kKindNotWritten = 0; // the default row leaves StreamInfo::sample_kind alone

// What else sets a codec apart.
constexpr uint32_t kFramed = 1;         // text inside binary records, which must reach the decoder untouched
constexpr uint32_t kUntilNext = 2;      // an event without a duration lasts until the next one
constexpr uint32_t kFieldsFixed = 4;    // every decoded line has the decoders' eight fields, whatever was set
constexpr uint32_t kCea608Stream = 8;   // cc_data triplets of a stream of their own: the captions reader's
constexpr uint32_t kCarriesCea608 = 16; // video whose packets carry CEA-608 captions (A/53 cc_data)
// What precedes the text of a decoded event line: the fields of the stream's header (SSA and
// ASS); without it a text codec's lines carry the decoders' kDecodedLineFields, and pictures
// carry no line and leave the count alone.
constexpr uint32_t kHeaderFields = 32;

struct CodecRow {
    AVCodecID id;
    char fourcc[5]; // four characters in reading order, plus the literal's terminator
    int32_t kind;
    // Sets the options the decoder opens with; null for the codecs whose defaults serve.
    void (*decoder_options)(const AVCodecParameters* par, AVDictionary** options);
    uint32_t traits;
};

// One row per known codec: every subtitle decoder FFmpeg 5.1 has. The text rows are exactly the
// set isTextSubTitle answers 1 for, so the two can never disagree; each of FFmpeg's text
// decoders hands its events as ASS lines, so each has a row, or the line's fields would reach
// the text.
constexpr CodecRow kCodecRows[] = {
    {AV_CODEC_ID_DVD_SUBTITLE, "vbsb", kSampleKindPicture, nullptr, 0},
    {AV_CODEC_ID_DVB_SUBTITLE, "dvb ", kSampleKindPicture, nullptr, 0},
    {AV_CODEC_ID_XSUB, "xsub", kSampleKindPicture, nullptr, 0},
    {AV_CODEC_ID_HDMV_PGS_SUBTITLE, "hpgs", kSampleKindPicture, nullptr, 0},
    // Teletext decodes to the text of its subtitle pages (libzvbi's decoder would otherwise
    // draw every page it receives, index and programme guide included, as pictures).
    {AV_CODEC_ID_DVB_TELETEXT, "dvbt", kSampleKindText, SetTeletextDecoderOptions, kFramed | kUntilNext},
    {AV_CODEC_ID_SSA, "ass ", kSampleKindText, nullptr, kHeaderFields},
    {AV_CODEC_ID_ASS, "ass ", kSampleKindText, nullptr, kHeaderFields},
    {AV_CODEC_ID_MOV_TEXT, "mvtx", kSampleKindText, nullptr, kFramed | kFieldsFixed},
    {AV_CODEC_ID_TEXT, "text", kSampleKindText, nullptr, kFieldsFixed},
    {AV_CODEC_ID_SRT, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_SUBRIP, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_MICRODVD, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_EIA_608, "text", kSampleKindText, nullptr, kFramed | kCea608Stream},
    {AV_CODEC_ID_JACOSUB, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_SAMI, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_REALTEXT, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_SUBVIEWER1, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_SUBVIEWER, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_WEBVTT, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_MPL2, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_VPLAYER, "text", kSampleKindText, nullptr, 0},
    {AV_CODEC_ID_PJS, "text", kSampleKindText, nullptr, 0},
    // Spruce STL (the text format, not EBU's): FFmpeg's stl decoder.
    {AV_CODEC_ID_STL, "text", kSampleKindText, nullptr, 0},
    // Video: no subtitle decoder, but the captions reader reads the captions its packets carry.
    {AV_CODEC_ID_H264, "    ", kKindNotWritten, nullptr, kCarriesCea608},
    {AV_CODEC_ID_HEVC, "    ", kKindNotWritten, nullptr, kCarriesCea608},
    {AV_CODEC_ID_MPEG2VIDEO, "    ", kKindNotWritten, nullptr, kCarriesCea608},
};

constexpr CodecRow kDefaultRow = {AV_CODEC_ID_NONE, "    ", kKindNotWritten, nullptr, 0};

const CodecRow& find_row(AVCodecID id) {
    for (const CodecRow& row : kCodecRows) {
        if (row.id == id) return row;
    }
    return kDefaultRow;
}


// An SSA/ASS event line carries the fields of the file's Format line less Start and End, plus
// ReadOrder in front: one fewer than the header names before Text.
int32_t ass_fields_before_text(const AVCodecContext* codec_ctx) {
    const char* header = reinterpret_cast<const char*>(codec_ctx->extradata);
    const unsigned int in_header = funparseassExtradata(header);
    if (in_header == 0) return 0;
    // A header is at most INT_MAX bytes, so its comma count fits.
    return static_cast<int32_t>(in_header - 1);
}

} // namespace

int isTextSubTitle(AVCodecID id) {
    return find_row(id).kind == kSampleKindText ? 1 : 0;
}

bool IsTextStream(const AVCodecContext* codec_ctx, AVCodecID id) {
    // The whole word, not a bit test: a descriptor with further properties is not taken as text.
    if (codec_ctx->codec_descriptor) return codec_ctx->codec_descriptor->props == AV_CODEC_PROP_TEXT_SUB;
    return isTextSubTitle(id) != 0;
}

bool TextPacketsAreFramed(AVCodecID id) { return (find_row(id).traits & kFramed) != 0; }

bool TextEndsAtNextEvent(AVCodecID id) { return (find_row(id).traits & kUntilNext) != 0; }

// The codecs whose lines carry the header's fields (SSA/ASS) are those whose lines come in two
// layouts: the line's own shape tells which.
LineFields LineFieldsOf(AVCodecID id) {
    const CodecRow& row = find_row(id);
    if (row.traits & kFieldsFixed) return LineFields::Fixed;
    return (row.traits & kHeaderFields) ? LineFields::ByLine : LineFields::Counted;
}

bool CodecIsCea608Stream(AVCodecID id) { return (find_row(id).traits & kCea608Stream) != 0; }

bool VideoCarriesCea608(AVCodecID id) { return (find_row(id).traits & kCarriesCea608) != 0; }

void SetDecoderOptions(const AVCodecParameters* par, AVDictionary** options) {
    const CodecRow& row = find_row(par->codec_id);
    if (row.decoder_options) row.decoder_options(par, options);
}

void SetStreamCodecInfo(demux_plugin_s* inst, AVCodecID id) {
    const CodecRow& row = find_row(id);
    std::memcpy(&inst->stream_info.fourcc, row.fourcc, sizeof inst->stream_info.fourcc);
    if (row.kind == kKindNotWritten) return;
    inst->stream_info.sample_kind = row.kind;
    if (row.kind != kSampleKindText) return;
    inst->ass_field_count = (row.traits & kHeaderFields) ? ass_fields_before_text(inst->codec_ctx) : kDecodedLineFields;
}
