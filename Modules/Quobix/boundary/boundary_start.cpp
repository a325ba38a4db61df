// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening a source: the temporary UTF-8 copy of a text file, the format and decoder contexts,
// the character set of a text stream, the stream's announcement and the first sample.
#include "boundary.h"
#include "boundary_textprobe.h"
#include "charset.h"
#include "cue_list.h"
#include "format_traits.h"
#include "pipeline.h"
#include "reader.h"
#include "stream_ids.h"
#include "text.h"

#include "Common/strconv.h"
#include "Common/utf.h"
#include "HostApi/VelkLog.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr unsigned int kMaxIndexBytes = 64u << 20; // about 2.8 million entries

// A FIFO, socket or device (or a directory) cannot be a subtitle source: opening a FIFO blocks
// until someone writes to it, a device may never end. A name that does not exist is left to the
// open, which fails as it always did.
bool names_unusable_file(const wchar_t* path) {
    char narrow[kNarrowScratch] = {};
    WideToUTF8(path, narrow);
    struct stat st;
    return !is_url(narrow) && stat(narrow, &st) == 0 && !S_ISREG(st.st_mode);
}

// Has the file converted into a temporary UTF-8 copy and makes the copy the path to open.
void prepare_text_file(demux_plugin_s* inst, const TextFileType& type) {
    wchar_t copy_path[kPathChars] = {};
    copy_text_file(inst->src_path, copy_path, inst->charenc, type);
    std::memset(inst->charenc, 0, sizeof inst->charenc);
    VelkLogEx(L"demuxer_start_api Create temp file = %ls \n", copy_path);
    // From here on the decoder reads the UTF-8 copy; the user's set served the conversion only.
    std::strcpy(inst->charenc, kUtf8);
    VelkLogEx(L"demuxer_start_api Create charenc =  utf-8 \n");
    if (std::wcscmp(copy_path, inst->src_path) == 0) {
        inst->has_temp_copy = 0;
        return;
    }
    inst->has_temp_copy = 1;
    std::wmemset(inst->src_path, 0, kPathChars);
    std::wmemset(inst->temp_path, 0, kPathChars);
    std::wcscpy(inst->src_path, copy_path);
    std::wcscpy(inst->temp_path, copy_path);
}

// Only the selected stream is read from here on: FFmpeg would read, parse and index every packet
// of the others for nothing. The first video stream is kept for the pending seek.
void set_discard_levels(demux_plugin_s* inst) {
    AVFormatContext* fmt = inst->format_ctx;
    for (unsigned i = 0; i < fmt->nb_streams && inst->video_stream_index == -1; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st && st->codecpar && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            inst->video_stream_index = static_cast<int32_t>(i);
        }
    }
    discard_unserved_streams(inst);
}

// The host's index names a stream of the source or a caption service of one of its video
// streams: from here on sub_stream_index is the stream read, caption_service its service.
bool resolve_selection(demux_plugin_s* inst) {
    StreamSelection selection;
    if (!resolve_stream_index(inst->format_ctx, inst->sub_stream_index, &selection)) {
        VelkLogEx(L"[Quobix]Start api stream id error:%d", static_cast<int>(inst->sub_stream_index));
        return false;
    }
    inst->sub_stream_index = selection.stream;
    inst->caption_service = selection.service;
    return true;
}

// The selected stream, or null after logging why it cannot be used.
AVStream* checked_subtitle_stream(demux_plugin_s* inst) {
    AVFormatContext* fmt = inst->format_ctx;
    const int index = inst->sub_stream_index;
    if (index < 0 || static_cast<unsigned>(index) >= fmt->nb_streams) {
        VelkLogEx(L"[Quobix]Start api stream id error:%d", index);
        return nullptr;
    }
    AVStream* st = fmt->streams[index];
    if (!st) {
        VelkLogEx(L"[Quobix]Start api find subtitle decoder stream error:%d", index);
        return nullptr;
    }
    if (!st->codecpar) {
        VelkLogEx(L"[Quobix]Start api find subtitle decoder stream codec = null \n");
        return nullptr;
    }
    return st;
}

// The first reader that takes the stream serves it; a stream no reader takes is refused.
bool choose_reader(demux_plugin_s* inst, const AVStream* st) {
    switch (open_reader(inst, st)) {
    case ReaderOpen::Opened:
        return true;
    case ReaderOpen::Refused:
        // The index the host selected, a caption service's too.
        VelkLogEx(L"[Quobix]Start api stream id error:%d",
                  static_cast<int>(stream_index_of(inst->format_ctx, {inst->sub_stream_index, inst->caption_service})));
        return false;
    case ReaderOpen::Failed:
        return false;
    }
    return false;
}

void log_charenc(const wchar_t* format, const char* charenc) {
    wchar_t wide[kPathChars * 2];
    NarrowToWide(charenc, wide, kPathChars * 2);
    VelkLogEx(format, wide);
}

// What the reader says of its stream's packets: plain text is converted to UTF-8 before it is
// decoded, from the user's set or the one detected on the stream's first packets. A copy the
// plug-in wrote is UTF-8 already: its packets go as they are read.
bool settle_charset(demux_plugin_s* inst) {
    switch (reader_packet_text(inst)) {
    case PacketText::Binary:
        return true;
    case PacketText::Framed:
        // Their text is UTF-8 (or UTF-16 with a mark, which the decoder reads) inside binary
        // records: sampled, the records read as some legacy set, and recoding garbles them.
        std::strcpy(inst->charenc, kUtf8);
        return true;
    case PacketText::Plain:
        break;
    }
    if (inst->charenc[0] == '\0' && !inst->has_temp_copy) {
        detect_charset_keeping_packets(inst);
        log_charenc(L"[Quobix]Start api DetectTextCharEnc:%ls \n", inst->charenc);
    } else {
        log_charenc(L"[Quobix]Start api use user input charenc =%ls \n", inst->charenc);
    }
    if (inst->has_temp_copy) return true;
    // The packets are converted before decoding (one bad byte then costs a character, not the
    // cue), so the decoder gets UTF-8 and no sub_charenc.
    if (!open_text_conversion(&inst->text_conversion, inst->charenc)) {
        log_charenc(L"[Quobix]Start api charenc unknown to iconv :%ls \n", inst->charenc);
        return false;
    }
    return true;
}

// The setup of the selected stream that start and every stream change run: the first reader
// that takes it, opened; what that reader needs settled (the character set of text the
// decoder reads); the stream announced in StreamInfo.
bool open_stream(demux_plugin_s* inst) {
    const AVStream* st = checked_subtitle_stream(inst);
    if (!st || !choose_reader(inst, st) || !settle_charset(inst)) return false;
    reader_announce(inst, st);
    return true;
}

// What a stream opened after another needs of the record: nothing of the previous stream's
// announcement, and the host's own character set (or none) to settle from again.
void forget_stream(demux_plugin_s* inst) {
    release_reader(inst);
    inst->stream_info.fourcc = 0;
    inst->stream_info.sample_kind = 0;
    inst->ass_field_count = 0;
    std::memcpy(inst->charenc, inst->user_charenc, sizeof inst->charenc);
}

// One damaged packet or a clearing event at the head of the stream costs that packet, as it
// would later on, not the whole stream: start fails only when the stream yields no sample.
bool prime_first_sample(demux_plugin_s* inst) {
    for (;;) {
        uint32_t size = 0;
        switch (detect_next_sample(inst, &size)) {
        case Detection::Sample:
            return true;
        case Detection::DecodeFailed:
            VelkLogEx(L"[Quobix]Start api skipped a packet that does not decode \n");
            continue;
        case Detection::EmptyPicture:
            VelkLogEx(L"[Quobix]Start api skipped an empty picture \n");
            continue;
        case Detection::EndOfStream:
        case Detection::NoMemory:
            VelkLogEx(L"[Quobix]Start demuxer_detect_next_sample_api Failed \n");
            return false;
        }
    }
}

// format: the demuxer that reads the source, or null for FFmpeg's probe.
bool open_format(demux_plugin_s* inst, bool unusable, const AVInputFormat* format) {
    char path[kNarrowScratch] = {};
    WideToUTF8(inst->src_path, path);
    VelkLogEx(L"[Quobix]Start api open file :%ls \n", inst->src_path);
    if (unusable) {
        VelkLogEx(L"[Quobix]Open input error");
        return false;
    }

    inst->format_ctx = avformat_alloc_context();
    // The rewind after detection makes Matroska read the file's whole seek index. Beyond
    // FFmpeg's default 1 MiB (about 43,000 entries) it halves the index and re-inserts entries
    // on every later keyframe, which came to half the cost of reading a long stream.
    if (inst->format_ctx) inst->format_ctx->max_index_size = kMaxIndexBytes;
    if (avformat_open_input(&inst->format_ctx, path, format, nullptr) < 0) {
        VelkLogEx(L"[Quobix]Open input error");
        return false;
    }
    if (avformat_find_stream_info(inst->format_ctx, nullptr) < 0) {
        VelkLogEx(L"[Quobix]Open input parse info error");
        return false;
    }
    inst->format_traits = format_traits_of(inst->format_ctx->iformat);
    return true;
}

// A document we parse ourselves: its cue list is the source, a stream of one.
bool open_document(demux_plugin_s* inst, const CueDocumentForm* form) {
    inst->format_traits = format_traits_of(nullptr);
    const ReaderOpen opened = open_cue_list(inst, form);
    VelkLogEx(L"[Quobix]Start api open file :%ls \n", inst->src_path);
    if (opened != ReaderOpen::Opened) {
        VelkLogEx(L"[Quobix]Open input error");
        return false;
    }
    return true;
}

// The stream the host selected, set up for reading: only it is read from here on. A cue list's
// reader is open already.
bool open_selected_stream(demux_plugin_s* inst) {
    if (!resolve_selection(inst)) return false;
    if (!inst->format_ctx) {
        // What it serves is UTF-8, whatever set the document was read in.
        std::strcpy(inst->charenc, kUtf8);
        log_charenc(L"[Quobix]Start api use user input charenc =%ls \n", inst->charenc);
        reader_announce(inst, nullptr);
        return true;
    }
    set_discard_levels(inst);
    return open_stream(inst);
}

} // namespace

// The stream of selection, opened as start opens it: the stream selected so far forgotten and
// discarded from here on, the reader chosen on the new stream's first packets.
bool reopen_as(demux_plugin_s* inst, StreamSelection selection) {
    forget_stream(inst);
    inst->sub_stream_index = selection.stream;
    inst->caption_service = selection.service;
    discard_unserved_streams(inst);
    SeekFile(inst, 0);
    return open_stream(inst);
}

bool change_stream(demux_plugin_s* inst, StreamSelection next) {
    const StreamSelection previous = {inst->sub_stream_index, inst->caption_service};
    if (next.stream == previous.stream && next.service == previous.service) return true;
    inst->untimed_logged = 0;
    // Another service of the same video stream is a stream of its own: the reader follows one.
    const bool keep = next.service == previous.service && reader_serves_too(inst, inst->format_ctx->streams[next.stream]);
    bool opened = true;
    if (keep) {
        inst->sub_stream_index = next.stream;
        inst->caption_service = next.service;
        discard_unserved_streams(inst);
    } else {
        // What was read ahead belongs to the stream selected so far; the new reader's probe
        // fills the read-ahead again.
        drop_read_ahead(inst);
        opened = reopen_as(inst, next);
        if (!opened) {
            // No reader serves the new stream: the one selected so far goes on.
            VelkLogEx(L"[Quobix]Stream change to %d refused \n", static_cast<int>(stream_index_of(inst->format_ctx, next)));
            reopen_as(inst, previous);
        }
    }
    // The next sample is the stream's first that shows at the current sample's time or later
    // (the landing drops the read-ahead and flushes the reader, as a seek does).
    land_before(inst, inst->cur_frame->timestamp);
    // The end the old stream reached is not the new one's: like a seek, a change that opened
    // the new stream lets its samples be handed over again.
    if (opened) inst->eof = 0;
    return opened;
}

bool open_source(demux_plugin_s* inst) {
    // Checked before anything opens the source: the copy reads a text file first.
    const bool unusable = names_unusable_file(inst->src_path);
    // A document known by its first bytes is one whatever it is called; the rest by their name
    // and FFmpeg's probe of their text.
    if (const CueDocumentForm* document = unusable ? nullptr : cue_document_by_content(inst->src_path))
        return open_document(inst, document);
    TextSource text{{TextFileKind::None, ""}, nullptr};
    if (!unusable) text = find_text_source(inst->src_path, inst->charenc);
    if (const CueDocumentForm* document = cue_document_form(text.type.kind)) return open_document(inst, document);
    if (text.type.kind != TextFileKind::None) prepare_text_file(inst, text.type);
    return open_format(inst, unusable, text.format);
}

void remove_temp_copy(const demux_plugin_s* inst) {
    if (!inst->has_temp_copy) return;
    char narrow[kNarrowScratch] = {};
    WideToUTF8(inst->temp_path, narrow);
    std::remove(narrow);
}

int32_t demuxer_start_api(DemuxHandle h) {
    auto* inst = static_cast<demux_plugin_s*>(h);
    if (inst->start_called) {
        VelkLogEx(L"[Quobix]Start api already called, refused \n");
        return -1;
    }
    inst->start_called = 1;
    std::memcpy(inst->user_charenc, inst->charenc, sizeof inst->user_charenc);

    const bool ok = open_source(inst) && open_selected_stream(inst) && prime_first_sample(inst);
    if (ok) VelkLogEx(L"[Quobix]Start api successful \n");
    remove_temp_copy(inst);
    if (!ok) {
        // Whatever start got as far as opening stays for destroy; nothing of it is read or
        // handed over.
        inst->eof = 1;
        VelkLogEx(L"[Quobix]Start api Failed \n");
        return -1;
    }
    inst->serving = 1;
    return 1;
}
