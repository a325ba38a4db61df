// SPDX-License-Identifier: LGPL-2.1-or-later
#include "streams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace dump {
namespace {

// Opens a source with FFmpeg to list its streams and duration, then closes it again. Each stream
// is turned into an entry with its type, codec, form and language, and certain data tracks are
// presented as text subtitles. A file that FFmpeg cannot open but whose extension suggests TTML is
// reported as one text stream instead of an error. The caller's SourceInfo is overwritten only on
// success.
std::string av_error_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

std::string subtitle_form(AVCodecID id) {
    // FFmpeg's teletext decoder makes either; the plug-in asks it for text.
    if (id == AV_CODEC_ID_DVB_TELETEXT) return "text";
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    if (!d) return "";
    if (d->props & AV_CODEC_PROP_BITMAP_SUB) return "picture";
    if (d->props & AV_CODEC_PROP_TEXT_SUB) return "text";
    return "";
}

// FFmpeg 5.1 passes MP4's TTML and WebVTT tracks on as data streams of no codec; the plug-in
// reads them as text.
const char* timed_text_track(const AVCodecParameters* par) {
    if (par->codec_type != AVMEDIA_TYPE_DATA || par->codec_id != AV_CODEC_ID_NONE) return nullptr;
    // The tag holds the four characters with the first in the lowest byte, the order in which
    // MKTAG packs them.
    switch (par->codec_tag) {
    case MKTAG('s', 't', 'p', 'p'): return "stpp";
    case MKTAG('d', 'f', 'x', 'p'): return "dfxp";
    case MKTAG('w', 'v', 't', 't'): return "wvtt";
    default: return nullptr;
    }
}

// FFmpeg 5.1 knows Matroska's WebVTT (S_TEXT/WEBVTT) by no codec; its codec private data is the
// file's header, and the plug-in reads it as it reads MP4's wvtt.
bool is_matroska_webvtt(const AVCodecParameters* par) {
    return par->codec_type == AVMEDIA_TYPE_SUBTITLE && par->codec_id == AV_CODEC_ID_NONE && par->extradata &&
           par->extradata_size >= 6 && std::memcmp(par->extradata, "WEBVTT", 6) == 0;
}

StreamEntry describe(const AVStream* st) {
    StreamEntry e;
    e.index = st->index;
    const AVCodecParameters* par = st->codecpar;
    const char* type = par ? av_get_media_type_string(par->codec_type) : nullptr;
    e.type = type ? type : "unknown";
    if (par) {
        e.codec = avcodec_get_name(par->codec_id);
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) e.form = subtitle_form(par->codec_id);
        if (const char* tag = timed_text_track(par)) {
            e.type = "subtitle";
            e.codec = tag;
            e.form = "text";
        }
        if (is_matroska_webvtt(par)) {
            e.codec = "wvtt";
            e.form = "text";
        }
    }
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
        e.language = lang->value;
    }
    return e;
}

// FFmpeg opens no TTML document; the plug-in reads one as a text file of one stream. A file
// that only looks like one fails at the plug-in's start, which says why.
bool is_ttml_file(const std::string& path) {
    // The search covers the whole path, but a dot in a directory name does no harm: "a.xml/file"
    // gives "xml/file", which matches no extension.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    // std::tolower is undefined for negative values, so a non-ASCII byte in a signed char must be
    // cast first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "ttml" || ext == "dfxp" || ext == "xml";
}

// FFmpeg 5.1 reads no EBU-STL file (its "stl" is the Spruce text format, whose probe claims one
// with its lowest score); the plug-in reads one by its disk format code, "STLnn.01" at bytes
// 3-10, whatever the file is called.
bool is_ebu_stl_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[11] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && std::memcmp(head + 3, "STL", 3) == 0 && std::isdigit(static_cast<unsigned char>(head[6])) &&
           std::isdigit(static_cast<unsigned char>(head[7])) && std::memcmp(head + 8, ".01", 3) == 0;
}

// One text stream of the plug-in's own reading, in a file FFmpeg does not read as it is.
void one_text_stream(SourceInfo* info, const char* name) {
    *info = SourceInfo{};
    StreamEntry e;
    e.type = "subtitle";
    e.codec = name;
    e.form = "text";
    info->streams.push_back(e);
}

// "scheme://...": FFmpeg opens it through a protocol, not as a file of that name.
bool is_url(const std::string& path) {
    const size_t colon = path.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

int SourceInfo::first_subtitle() const {
    for (const StreamEntry& s : streams) {
        if (s.is_subtitle()) return s.index;
    }
    return -1;
}

const StreamEntry* SourceInfo::find(int index) const {
    for (const StreamEntry& s : streams) {
        if (s.index == index) return &s;
    }
    return nullptr;
}

size_t SourceInfo::container_streams() const {
    size_t n = 0;
    for (const StreamEntry& s : streams) n += s.type == "captions" ? 0 : 1;
    return n;
}

bool probe_source(const std::string& path, SourceInfo* info, std::string* error) {
    // FFmpeg opens directories, empty files and other non-files with unhelpful messages: say it
    // plainly. A URL is FFmpeg's to open, and its reason is the one to give.
    if (!is_url(path)) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot open " + path + ": it is a directory";
            return false;
        }
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            *error = "cannot read " + path + ": the file is empty";
            return false;
        }
        if (S_ISREG(st.st_mode) && is_ebu_stl_file(path)) {
            one_text_stream(info, "ebu_stl");
            return true;
        }
    }
    AVFormatContext* ctx = nullptr;
    int err = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);
    if (err < 0 && is_ttml_file(path)) {
        one_text_stream(info, "ttml");
        return true;
    }
    if (err == AVERROR_INVALIDDATA) {
        *error = "cannot open " + path + ": it is not a subtitle file, nor any media file FFmpeg reads";
        return false;
    }
    if (err < 0) {
        *error = "cannot open " + path + ": " + av_error_text(err);
        return false;
    }
    err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0) {
        *error = "cannot read the streams of " + path + ": " + av_error_text(err);
        avformat_close_input(&ctx);
        return false;
    }
    *info = SourceInfo{};
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) info->duration_ticks = ctx->duration * 10;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) info->streams.push_back(describe(ctx->streams[i]));
    avformat_close_input(&ctx);
    return true;
}

bool describe_served_file(const std::vector<DemuxerStreamEntry>& listed, SourceInfo* info) {
    if (listed.empty()) return false;
    *info = SourceInfo{};
    for (const DemuxerStreamEntry& listed_entry : listed) {
        StreamEntry e;
        e.index = static_cast<int>(listed_entry.stream_id & DEMUXER_STREAM_INDEX_BITS);
        e.type = "subtitle";
        e.codec.assign(listed_entry.label, strnlen(listed_entry.label, sizeof listed_entry.label));
        e.language.assign(listed_entry.language, strnlen(listed_entry.language, sizeof listed_entry.language));
        e.form = listed_entry.sample_kind == kSampleKindPicture ? "picture" : "text";
        info->streams.push_back(e);
    }
    return true;
}

bool stream_has_packets(const std::string& path, int stream) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return true;  // not FFmpeg's to tell
    bool found = false;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && stream >= 0 && stream < static_cast<int>(ctx->nb_streams)) {
        AVPacket* pkt = av_packet_alloc();
        while (pkt && !found && av_read_frame(ctx, pkt) >= 0) {
            found = pkt->stream_index == stream;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    } else {
        found = true;
    }
    avformat_close_input(&ctx);
    return found;
}

}  // namespace dump
