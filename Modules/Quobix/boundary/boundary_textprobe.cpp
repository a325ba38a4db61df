// SPDX-License-Identifier: LGPL-2.1-or-later
// Text subtitle files known by their content: FFmpeg's probe over the file's first bytes, and the
// table of FFmpeg's text subtitle demuxers with the kind each one's copy is made as.
#include "boundary_textprobe.h"

#include "Common/FileEx.h"
#include "Common/strconv.h"
#include "Common/utf.h"
#include "HostApi/VelkLog.h"

#include <cctype>
#include <cstring>
#include <string>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct TextDemuxerRow {
    const char* demuxer;  // FFmpeg 5.1's name
    TextFileKind kind;
    const char* copy_extension;  // the one FFmpeg lists for it, else the format's usual one
};

// FFmpeg 5.1's demuxers of text subtitle files. SCC files are left out: FFmpeg opens them as
// they are, for the captions of its EIA-608 decoder. On a tie the earlier row wins when the
// extension does not decide: a Spruce STL file is also a VPlayer one to VPlayer's probe.
constexpr TextDemuxerRow kTextDemuxers[] = {
    {"srt", TextFileKind::SubRip, ".srt"},
    {"ass", TextFileKind::Ass, ".ass"},
    {"webvtt", TextFileKind::WebVtt, ".vtt"},
    {"microdvd", TextFileKind::Other, ".sub"},
    {"subviewer", TextFileKind::Other, ".sub"},
    {"subviewer1", TextFileKind::Other, ".sub"},
    {"mpl2", TextFileKind::Other, ".txt"},
    {"mpsub", TextFileKind::Other, ".sub"},
    {"sami", TextFileKind::Other, ".smi"},
    {"realtext", TextFileKind::Other, ".rt"},
    {"pjs", TextFileKind::Other, ".pjs"},
    {"jacosub", TextFileKind::Other, ".jss"},
    {"aqtitle", TextFileKind::Other, ".aqt"},
    {"stl", TextFileKind::Other, ".stl"},
    {"vplayer", TextFileKind::Other, ".txt"},
    {"lrc", TextFileKind::Other, ".lrc"},
    {"tedcaptions", TextFileKind::Other, ""},  // JSON; ".json" would not fit the copy's path
};

// FFmpeg's own probe steps: from 2 KiB, doubling up to 1 MiB, until a score above
// AVPROBE_SCORE_RETRY; the last step takes any score.
constexpr size_t kFirstProbeBytes = 2048;
constexpr size_t kLastProbeBytes = 1 << 20;

const TextDemuxerRow* row_of(const AVInputFormat* format) {
    if (!format) return nullptr;
    for (const TextDemuxerRow& row : kTextDemuxers) {
        if (std::strcmp(row.demuxer, format->name) == 0) return &row;
    }
    return nullptr;
}

bool is_regular_file(const char* path) {
    struct stat st;
    return !is_url(path) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// FFmpeg 5.1 reports a tie as no format at all. Each of our demuxers' own probe tells which of
// them scored the winning score; read_probe is the function av_probe_input_format3 calls.
const AVInputFormat* break_tie(const AVProbeData& pd, int score, const char* path) {
    const AVInputFormat* first = nullptr;
    for (const TextDemuxerRow& row : kTextDemuxers) {
        const AVInputFormat* format = av_find_input_format(row.demuxer);
        if (!format || !format->read_probe || format->read_probe(&pd) != score) continue;
        if (format->extensions && av_match_ext(path, format->extensions)) return format;
        if (!first) first = format;
    }
    return first;
}

// The text demuxer the probe of text names (bytes, followed by AVPROBE_PADDING_SIZE zeros);
// null for none. last: no more text follows, so any score counts.
bool probe_step(std::string& text, bool last, const char* path, const AVInputFormat** found) {
    const int bytes = static_cast<int>(text.size());
    text.append(AVPROBE_PADDING_SIZE, '\0');
    AVProbeData pd{};
    pd.filename = "";  // the content alone: the extension only breaks a tie
    pd.buf = reinterpret_cast<unsigned char*>(&text[0]);
    pd.buf_size = bytes;
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&pd, 1, &score);
    if (score <= (last ? 0 : AVPROBE_SCORE_RETRY)) return false;
    *found = format ? (row_of(format) ? format : nullptr) : break_tie(pd, score, path);
    return true;
}

const AVInputFormat* probe_text_demuxer(const wchar_t* path, const char* narrow, const char* charenc) {
    FileEx file;
    if (!file.Open(path, "rb")) return nullptr;
    std::string head;
    std::string text;
    for (size_t want = kFirstProbeBytes;; want *= 2) {
        const size_t had = head.size();
        head.resize(want);
        const size_t got = had + file.Read(&head[had], static_cast<unsigned int>(want - had));
        head.resize(got);
        const bool last = got < want || want == kLastProbeBytes;
        text_for_probe(head.data(), head.size(), charenc, &text);
        const AVInputFormat* found = nullptr;
        if (probe_step(text, last, narrow, &found) || last) return found;
    }
}

} // namespace

bool is_url(const char* name) {
    const char* p = name;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
    return p != name && std::strncmp(p, "://", 3) == 0;
}

TextSource find_text_source(const wchar_t* path, const char* charenc) {
    const TextFileType by_name = text_file_type(path);
    if (by_name.kind != TextFileKind::None) return {by_name, nullptr};
    char narrow[kNarrowScratch] = {};
    WideToUTF8(path, narrow);
    if (!is_regular_file(narrow)) return {by_name, nullptr};
    const AVInputFormat* format = probe_text_demuxer(path, narrow, charenc);
    const TextDemuxerRow* row = row_of(format);
    if (!row) return {by_name, nullptr};
    wchar_t name[64];
    NarrowToWide(row->demuxer, name, 64);
    VelkLogEx(L"[Quobix]Start api text subtitle file by its content :%ls \n", name);
    return {{row->kind, row->copy_extension}, format};
}
