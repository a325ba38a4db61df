// SPDX-License-Identifier: LGPL-2.1-or-later
// Subtitle text handling: which codecs carry text, how a stream is announced, the text field of
// a decoded event line and markup stripping.
#ifndef QUOBIX_TEXT_H
#define QUOBIX_TEXT_H

#include "export.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct demux_plugin_s;

// FFmpeg 5.1's decoders hand each event as
// ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text, whatever the codec: eight
// commas precede the text.
constexpr int32_t kDecodedLineFields = 8;

// 1 when id is a text subtitle codec (the 18 with a text decoder in FFmpeg 5.1, SRT's older id
// among them, and DVB teletext, whose subtitle pages decode as text), else 0.
QUOBIX_EXPORT int isTextSubTitle(AVCodecID id);

// True for a text stream: by the decoder's descriptor (props == AV_CODEC_PROP_TEXT_SUB, whole
// word) when it has one, else by isTextSubTitle(id).
bool IsTextStream(const AVCodecContext* codec_ctx, AVCodecID id);

// True for text codecs whose packets frame the text in binary records: mov_text (a 16-bit
// length, the text, style boxes), EIA-608 (cc_data byte pairs with parity bits) and DVB
// teletext (EN 300 472 data units). Such packets must reach the decoder untouched; every other
// text codec's packets are plain text.
bool TextPacketsAreFramed(AVCodecID id);

// True for text codecs whose events last until the stream's next event (a page replaced by the
// next one or cleared by an empty one: DVB teletext) when their packets carry no duration.
bool TextEndsAtNextEvent(AVCodecID id);

// Where the text field of a codec's decoded lines is found: after the fields the stream's
// announcement counted; after the decoders' eight whatever was counted (plain text, mov_text);
// or by each line's own shape (SSA/ASS, whose lines come in two layouts).
enum class LineFields { Counted, Fixed, ByLine };
LineFields LineFieldsOf(AVCodecID id);

// True for EIA-608 streams of their own (cc_data triplets: QuickTime 'c608' tracks, SCC files).
bool CodecIsCea608Stream(AVCodecID id);

// True for the video codecs whose packets the captions reader reads CEA-608 captions from
// (H.264, HEVC, MPEG-2 video).
bool VideoCarriesCea608(AVCodecID id);

// Adds to *options (freed by the caller, with av_dict_free) what the decoder of the stream
// described by par opens with; nothing for the codecs whose defaults serve.
void SetDecoderOptions(const AVCodecParameters* par, AVDictionary** options);

// DVB teletext: text output (txt_format) of one subtitle page (txt_page): the first subtitle
// page the stream's PMT teletext descriptor lists (FFmpeg's MPEG-TS demuxer keeps two bytes per
// entry of it as the extradata: type and magazine, page), else every page whose header carries
// the subtitle flag ("subtitle").
void SetTeletextDecoderOptions(const AVCodecParameters* par, AVDictionary** options);

// Writes the four-character code and (for known codecs) the sample kind into inst's StreamInfo,
// and for text codecs the number of fields that precede the text of a decoded event line.
// Reads inst->codec_ctx's extradata for SSA/ASS. Call after the decoder is open.
void SetStreamCodecInfo(demux_plugin_s* inst, AVCodecID id);

// Number of commas between "Format" and "Text" in the [Events] section of a codec header
// (NUL-terminated, may be null): 9 without header, [Events] or Format; 0 without Text.
QUOBIX_EXPORT unsigned int funparseassExtradata(const char* extradata);

// The text field of a decoded event line: a pointer into line after the fields to skip, or null
// when the line has no text. handle is the instance (its codec_ctx must exist); line may be null.
QUOBIX_EXPORT char* parseassfun(void* handle, char* line);

// Copies src to dst without markup tags, decoding &lt; &gt; &amp; &quot; and turning <br/> into
// '\n'; dst is NUL-terminated and needs strlen(src) + 1 bytes. size is not consulted. A null
// dst returns at once.
void StripTags(const char* src, char* dst, int size);
QUOBIX_EXPORT void removeeffect(const char* src, char* dst, int size);

#endif
