// Text files and character sets: detection, the temporary UTF-8 copy of a text subtitle file,
// and the conversion of muxed text packets. Trouble is reported as a fallback name and a log
// line, never as a result.
#ifndef QUOBIX_CHARSET_H
#define QUOBIX_CHARSET_H

#include "export.h"

struct demux_plugin_s;
struct AVPacket;

// The name stored when nothing else is named, and the set of every temporary copy.
constexpr const char* kUtf8 = "UTF-8";

// Samples up to 20 packets (4 MiB at most) of the selected stream, stores the detected set in
// inst->charenc and rewinds the source with SeekFile. Well-formed UTF-8 with a multi-byte
// sequence is "UTF-8" without asking the detector; so are an empty answer and "ASCII". Returns
// the bytes sampled; 0 leaves charenc unchanged.
QUOBIX_EXPORT int DetectTextCharEnc(demux_plugin_s* inst);

// DetectTextCharEnc for start: the packets it read are queued for reading instead of the source
// being rewound, so reading continues exactly as after the rewind.
int detect_charset_keeping_packets(demux_plugin_s* inst);

// The same over len bytes of data; out (1024 bytes) always receives a name.
QUOBIX_EXPORT void checktextdatacharenc(char* data, int len, char* out);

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

// The packets of a muxed plain-text stream, converted by us rather than by the decoder: from
// the settled set in inst->charenc (empty: UTF-8) to UTF-8, each invalid sequence becoming
// U+FFFD, so that one damaged byte costs one character and not the cue.
//
// open_text_conversion prepares the instance once, at start: a converter for the set (none for
// UTF-8, whose packets are only checked) and the packet that carries converted bytes. False when
// iconv does not know the set or memory ran out; destroy releases whatever was prepared.
bool open_text_conversion(demux_plugin_s* inst);
// The packet to hand the decoder for pkt: pkt itself when conversion is not set up, the packet is
// empty, or it is valid UTF-8 of a UTF-8 stream; otherwise the instance's packet, holding the
// converted bytes (followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes) and pkt's properties,
// valid until the next call or destroy. Should memory run out, pkt itself.
AVPacket* text_packet_for_decoder(demux_plugin_s* inst, AVPacket* pkt);
// Closes the converter and nulls the field; the buffer and packet are destroy's own steps.
void close_text_converter(demux_plugin_s* inst);

#endif
