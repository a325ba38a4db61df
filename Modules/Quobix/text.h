// Subtitle text handling: which codecs carry text, how a stream is announced, the text field of
// a decoded event line, markup stripping and the exported pattern routines.
#ifndef QUOBIX_TEXT_H
#define QUOBIX_TEXT_H

#include "export.h"

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct demux_plugin_s;

// 1 when id is one of the 17 text subtitle codecs, else 0.
QUOBIX_EXPORT int isTextSubTitle(AVCodecID id);

// True for a text stream: by the decoder's descriptor (props == AV_CODEC_PROP_TEXT_SUB, whole
// word) when it has one, else by isTextSubTitle(id).
bool IsTextStream(const AVCodecContext* codec_ctx, AVCodecID id);

// True for text codecs whose packets frame the text in binary records: mov_text (a 16-bit
// length, the text, style boxes) and EIA-608 (cc_data byte pairs with parity bits). Such packets
// must reach the decoder untouched; every other text codec's packets are plain text.
bool TextPacketsAreFramed(AVCodecID id);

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

// Where the case-insensitive ECMAScript pattern matches text, in ascending order, matches never
// overlapping. Throws std::regex_error, and nothing else, for a bad pattern (std::regex's code)
// and for a search given up on (error_complexity: too much backtracking, error_stack: more
// than 4 MiB of it, error_space: out of memory). The positions stay valid while text is
// unchanged.
QUOBIX_EXPORT std::vector<std::string::const_iterator> Findrulestr(std::string& text,
                                                                   const char* pattern);

// Copies text into dst leaving out cut bytes at each position; returns the bytes written (no
// terminator). Positions out of order, overlapping, past the end, or a negative cut are clamped
// so that nothing outside text is read and nothing beyond the returned count is written.
QUOBIX_EXPORT int copyrulestr(std::string& text, char* dst,
                              std::vector<std::string::const_iterator> positions, int cut);

#endif
