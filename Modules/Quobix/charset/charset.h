// SPDX-License-Identifier: LGPL-2.1-or-later
// Text files and character sets: detection, the temporary UTF-8 copy of a text subtitle file,
// and the conversion of muxed text packets. Bytes in, names and bytes out: nothing here reads a
// stream. Trouble is reported as a fallback name and a log line, never as a result.
#ifndef QUOBIX_CHARSET_H
#define QUOBIX_CHARSET_H

#include "export.h"
#include "record.h"

#include <cstddef>
#include <string>

// The name stored when nothing else is named, and the set of every temporary copy.
constexpr const char* kUtf8 = "UTF-8";

// Names the set of len bytes of data into out (kCharencBytes bytes). Well-formed UTF-8 with a
// multi-byte sequence is "UTF-8" without asking the detector; so are an empty answer and
// "ASCII"; with no answer for bytes that are not UTF-8, the legacy set of the user's language.
void name_charset(const char* data, size_t len, char* out);

// name_charset for callers outside the library; out (1024 bytes) always receives a name.
QUOBIX_EXPORT void checktextdatacharenc(char* data, int len, char* out);

// The kinds of stand-alone text subtitle file that are read through a temporary UTF-8 copy, by
// what the copy fixes for FFmpeg's demuxers: the Format rewrite of SSA and ASS, the STYLE and
// REGION blocks of WebVTT, TTML's cues as SubRip (start reads a TTML file as a cue list of its
// own instead, readers/cue_list.h); Other is any further text format FFmpeg reads
// (MicroDVD, SAMI, MPL2, ...), whose copy is only converted (and its lone CRs made LFs).
enum class TextFileKind { None, SubRip, Ssa, Ass, WebVtt, Ttml, Other };
// A kind and the extension its copy carries (".srt", or "" for none; at most four bytes).
struct TextFileType {
    TextFileKind kind;
    const char* copy_extension;
};

// The type a path's extension names (case-insensitive); kind None for every other path. ".xml"
// names a TTML document only when its start says so: for that one the file's head is read.
TextFileType text_file_type(const wchar_t* path);

// The text a format probe is to read of a file's first len bytes, into out: the bytes as they
// are, or their UTF-8 form when they are UTF-16 or UTF-32 (a byte-order mark says so, or the
// user's set charenc, which may be empty, or the detector).
void text_for_probe(const char* data, size_t len, const char* charenc, std::string* out);

// 1 when the text after path's last dot, upper-cased in ASCII, equals ext ("SRT"), else 0.
QUOBIX_EXPORT int IsUserNeedFile(const wchar_t* path, const wchar_t* ext);

// ASCII upper-casing in place: only 'a'..'z' change.
QUOBIX_EXPORT void UpperStr(wchar_t* s);

// Writes a fresh copy path for src into out (1024 wchar_t): the host's temporary directory,
// "/", a number from -999999 to 0, and src's extension. Leaves out empty when the directory
// does not fit the path buffer.
QUOBIX_EXPORT void CreateTempSubtileFileW(wchar_t* out, wchar_t* src);

// Copies src as UTF-8 into a new temporary file, whose path lands in out (zero-filled by the
// caller). charenc (1024 bytes) names the source's set; when empty it receives the detected one.
// The copy is created exclusively (mode 0600); a name that is taken is drawn again, and out is
// left empty when no name could be had. Invalid input becomes U+FFFD. Success or failure
// shows only in the log and in out.
QUOBIX_EXPORT void ConvertTextEncodingToUTF8(wchar_t* src, wchar_t* out, char* charenc);

// ConvertTextEncodingToUTF8 for a file whose type the caller found: the copy gets type's
// extension and the fixes of its kind, whatever src is called.
void copy_text_file(const wchar_t* src, wchar_t* out, char* charenc, const TextFileType& type);

// One of libxml2's messages about a TTML document (UTF-8, no line feed) as a line of our log:
// the sink of a TimedTextLog (user unused), for the file's copy and the samples of a track.
void log_xml_message(void* user, const char* line);

// The packets of a muxed plain-text stream, converted by us rather than by the decoder: from
// the settled set charenc (empty: UTF-8) to UTF-8, each invalid sequence becoming U+FFFD, so
// that one damaged byte costs one character and not the cue.
//
// open_text_conversion prepares conv once, at start: a converter for the set (none for UTF-8,
// whose packets are only checked). False when iconv does not know the set.
bool open_text_conversion(TextConversion* conv, const char* charenc);
// The UTF-8 form of one packet's len bytes (in the set conv was opened for), in conv's buffer: *out_len bytes followed by tail zero
// bytes, valid until the next call or the release. Null when the bytes go to the decoder as they
// are: no conversion set up, an empty packet, valid UTF-8 of a UTF-8 stream, or memory ran out.
const char* convert_packet_text(TextConversion* conv, const char* data, size_t len, size_t tail,
                                size_t* out_len);
// Frees the buffer and closes the converter, nulling both; the mode stays.
void release_text_conversion(TextConversion* conv);

#endif
