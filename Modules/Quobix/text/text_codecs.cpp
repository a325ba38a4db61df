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

struct CodecRow {
    AVCodecID id;
    char fourcc[5]; // four characters in reading order, plus the literal's terminator
    int32_t kind;
    // Sets the options the decoder opens with; null for the codecs whose defaults serve.
    void (*decoder_options)(const AVCodecParameters* par, AVDictionary** options);
};

// One row per known codec. The text rows are exactly the set isTextSubTitle answers 1 for, so
// the two can never disagree. Rows without options leave the last field null.
constexpr CodecRow kCodecRows[] = {
    {AV_CODEC_ID_DVD_SUBTITLE, "vbsb", kSampleKindPicture, nullptr},
    {AV_CODEC_ID_DVB_SUBTITLE, "dvb ", kSampleKindPicture, nullptr},
    {AV_CODEC_ID_XSUB, "xsub", kSampleKindPicture, nullptr},
    {AV_CODEC_ID_HDMV_PGS_SUBTITLE, "hpgs", kSampleKindPicture, nullptr},
    // Teletext decodes to the text of its subtitle pages (libzvbi's decoder would otherwise
    // draw every page it receives, index and programme guide included, as pictures).
    {AV_CODEC_ID_DVB_TELETEXT, "dvbt", kSampleKindText, SetTeletextDecoderOptions},
    {AV_CODEC_ID_SSA, "ass ", kSampleKindText, nullptr},
    {AV_CODEC_ID_ASS, "ass ", kSampleKindText, nullptr},
    {AV_CODEC_ID_MOV_TEXT, "mvtx", kSampleKindText, nullptr},
    {AV_CODEC_ID_TEXT, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_SRT, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_SUBRIP, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_MICRODVD, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_EIA_608, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_JACOSUB, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_SAMI, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_REALTEXT, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_SUBVIEWER1, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_SUBVIEWER, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_WEBVTT, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_MPL2, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_VPLAYER, "text", kSampleKindText, nullptr},
    {AV_CODEC_ID_PJS, "text", kSampleKindText, nullptr},
};

constexpr CodecRow kDefaultRow = {AV_CODEC_ID_NONE, "    ", kKindNotWritten, nullptr};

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

bool TextPacketsAreFramed(AVCodecID id) {
    return id == AV_CODEC_ID_MOV_TEXT || id == AV_CODEC_ID_EIA_608 || id == AV_CODEC_ID_DVB_TELETEXT;
}

bool TextEndsAtNextEvent(AVCodecID id) { return id == AV_CODEC_ID_DVB_TELETEXT; }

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
    if (id == AV_CODEC_ID_SSA || id == AV_CODEC_ID_ASS) {
        inst->ass_field_count = ass_fields_before_text(inst->codec_ctx);
    } else {
        inst->ass_field_count = kDecodedLineFields;
    }
}
