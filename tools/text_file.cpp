// SPDX-License-Identifier: LGPL-2.1-or-later
#include "text_file.h"
#include "wide.h"

#include "VelkLogHost.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cwchar>

namespace dump {
namespace {

// Learns how the plug-in reads a text file by listening to its log. A trial instance is opened on
// stream 0 while a log callback fills this struct with the demuxer name; FFmpeg is then asked to
// open the file with that demuxer, which gives the codec. The callback must be in place before the
// open, since the name is taken only from a line logged while it is set.
struct Capture {
    bool echo = false;
    std::string demuxer;  // from the plug-in's line for a text file known by its content
};

void capture_line(const wchar_t* format, const wchar_t* text, void* user) {
    auto* capture = static_cast<Capture*>(user);
    static const wchar_t kPrefix[] = L"[Quobix]Start api text subtitle file by its content :";
    // The unexpanded format identifies the message; the name is then cut from the expanded text by
    // skipping the fixed prefix, so format and prefix must change together. Trimming removes the
    // format's trailing space and newline.
    if (std::wcscmp(format, L"[Quobix]Start api text subtitle file by its content :%ls \n") == 0) {
        std::string line = wide_to_utf8(text + (sizeof kPrefix / sizeof kPrefix[0] - 1));
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        capture->demuxer = line;
    }
    if (!capture->echo) return;
    std::string line = wide_to_utf8(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Flushing stdout first keeps log lines in order with earlier output when both go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The codec FFmpeg's demuxer gives the file's stream when it is named; the demuxer's name when
// even then it cannot open the file.
std::string codec_of(const std::string& path, const std::string& demuxer) {
    const AVInputFormat* format = av_find_input_format(demuxer.c_str());
    AVFormatContext* ctx = nullptr;
    // A failed open leaves no context to close, so returning here leaks nothing.
    if (!format || avformat_open_input(&ctx, path.c_str(), format, nullptr) < 0) return demuxer;
    std::string codec = demuxer;
    if (ctx->nb_streams > 0) codec = avcodec_get_name(ctx->streams[0]->codecpar->codec_id);
    avformat_close_input(&ctx);
    return codec;
}

}  // namespace

bool describe_text_file(const Plugin& plugin, const std::string& path, const std::string& charset, bool echo,
                        SourceInfo* info) {
    Capture capture;
    capture.echo = echo;
    VelkLogSetQuiet(0);
    VelkLogSetSink(capture_line, &capture);
    bool started = false;
    {
        // The inner scope destroys the trial instance while the callback is still set.
        Instance probe(plugin);
        std::string ignored;
        started = probe.open(path, charset, 0, &ignored);
    }
    // The callback holds a pointer to the local capture, so it must be removed before this
    // function returns.
    VelkLogSetSink(nullptr, nullptr);
    // A start without the content message also counts as failure, and info stays untouched.
    if (!started || capture.demuxer.empty()) return false;
    *info = SourceInfo{};
    info->format = capture.demuxer;
    StreamEntry e;
    e.type = "subtitle";
    e.codec = codec_of(path, capture.demuxer);
    e.form = "text";
    info->streams.push_back(e);
    return true;
}

}  // namespace dump
