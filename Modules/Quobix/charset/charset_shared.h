// SPDX-License-Identifier: LGPL-2.1-or-later
// What the charset files share: UTF-8 sequences, the one conversion to UTF-8 that the temporary
// copy and the packets of muxed text streams both use, the user's legacy set, and the text
// fixes the copy applies. Only charset files include this header (and <iconv.h>).
#ifndef QUOBIX_CHARSET_SHARED_H
#define QUOBIX_CHARSET_SHARED_H

#include <cstddef>

#include <iconv.h>

// Length of the well-formed UTF-8 sequence at p (at most left bytes), 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF, and not U+FFFE, for which FFmpeg's
// decoders refuse the whole event.
size_t utf8_sequence_length(const unsigned char* p, size_t left);

// True when len bytes at data are UTF-8 throughout, in utf8_sequence_length's sense.
bool is_valid_utf8(const char* data, size_t len);

// True for the names of UTF-8 itself ("UTF-8", "utf8", ...): converting from it needs no iconv.
bool is_utf8_name(const char* charset);

// Bytes to step over an invalid sequence: a whole code unit for UTF-16 and UTF-32 (and their
// UCS names), one byte for byte-oriented and multibyte sets.
size_t resume_step(const char* charset);

// True when uchardet names a set of 16- or 32-bit code units (UTF-16, UTF-32) for len bytes of
// data, its name then in out (kCharencBytes bytes). Nothing is logged and no fallback is taken.
bool detect_wide_set(const char* data, size_t len, char* out);

// A malloc'ed buffer that a conversion grows as it needs; data is null before the first.
struct Utf8Buffer {
    char* data;
    size_t capacity;
};

// Grows buf to at least need bytes (at least doubling it); false when memory ran out, buf then
// unchanged.
bool reserve(Utf8Buffer& buf, size_t need);

struct Converted {
    size_t bytes;  // UTF-8 bytes at the buffer's start
    bool damaged;  // an invalid or incomplete sequence became U+FFFD, or iconv converted irreversibly
    bool ok;       // false when memory ran out: bytes is then what was converted before
};

// A converter from one set to UTF-8 and what going on after an invalid sequence needs.
struct SetConverter {
    iconv_t cd;        // null for UTF-8, which is checked and repaired without iconv
    size_t step;       // resume_step of the set
    bool shift_state;  // the set has a shift state (ISO-2022-*, UTF-7, EBCDIC SO/SI), which a reset loses
};

// Opens the converter for charset (none for UTF-8's names); false when iconv does not know the
// set, conv then left with a null cd. close_set_converter releases it and nulls cd.
bool open_set_converter(const char* charset, SetConverter& conv);
void close_set_converter(SetConverter& conv);

// Converts len bytes at in to UTF-8 into buf, followed by tail zero bytes (room the caller
// needs after the text). Each invalid sequence becomes U+FFFD and conversion goes on conv.step
// bytes later, in the shift state it was in; an incomplete sequence at the end becomes one
// U+FFFD. The converter's state is reset first and flushed at the end (glibc's WINDOWS-1258
// holds back a letter for a tone mark that may follow). A null conv.cd takes the input as UTF-8
// and repairs it without iconv: glibc's UTF-8 decoder lets code points above U+10FFFF through.
// The output is always UTF-8 in utf8_sequence_length's sense: what iconv makes of a set that
// holds U+FFFE or larger values (UTF-16, UCS-4) is repaired the same way.
Converted convert_to_utf8(const SetConverter& conv, const char* in, size_t len, Utf8Buffer& buf, size_t tail);

// The legacy set of the user's language, from the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty (read from the environment: the host need not have called setlocale, nor
// the locale be installed); WINDOWS-1252 for C, POSIX, none and languages not in the table.
// locale receives the value that decided ("" for none). Both stay valid until the environment
// changes.
const char* legacy_charset_of_user(const char** locale);

// The temporary copy's text fixes, in place on UTF-8; each returns the new length.
// Every lone CR becomes LF (CR LF stays): FFmpeg's ASS demuxer finds no line in a file of old
// Mac line ends.
size_t lone_cr_to_lf(char* text, size_t len);
// Leaves out the STYLE and REGION blocks of a WebVTT file and blocks of old-draft "Region:"
// lines: FFmpeg 5.1's WebVTT demuxer stops at the first such block and delivers no later cue.
// A block with a "-->" line is a cue, whatever its first line says.
size_t drop_webvtt_style_blocks(char* text, size_t len);

// An ASS/SSA script with the event lines of each [Events] section whose Format line FFmpeg's
// demuxer cannot follow (Start and End not its second and third fields: "Start, End, Text")
// rewritten in FFmpeg's order, Layer (or Marked), Start, End, Style, Name, MarginL, MarginR,
// MarginV, Effect, Text: the Format line, and each Dialogue and Comment line after it, a field
// the script lacks left empty (Layer "0"). The result goes to out (grown as needed; out_len its
// bytes). False when no section needed it, the caller's text then being right as it is, or
// when memory ran out.
bool ass_events_in_ffmpeg_order(const char* text, size_t len, Utf8Buffer& out, size_t& out_len);

#endif
