// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix-dump: a host on the command line. It loads the plug-in with dlopen, drives it through
// its table exactly as a player would, and shows what comes out (see usage_text()).
#include "default_sample.h"
#include "options.h"
#include "output.h"
#include "plugin_host.h"
#include "run.h"
#include "stdin_copy.h"
#include "streams.h"
#include "wide.h"

#include "VelkLogHost.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <iconv.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// One line on stderr, after whatever stdout holds so far, so that both read in order.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("quobix-dump: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int fail(const std::string& message) {
    note("%s", message.c_str());
    return kExitFailure;
}

// --log: every plug-in entry on a line of its own (some carry their own line end, some none).
void log_to_stderr(const wchar_t*, const wchar_t* text, void*) {
    std::string line = dump::wide_to_utf8(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void print_streams(const dump::SourceInfo& info) {
    std::printf("%-6s %-10s %-20s %-9s %s\n", "stream", "type", "codec", "language", "form");
    for (const dump::StreamEntry& s : info.streams) {
        const std::string line = [&] {
            char buf[256];
            std::snprintf(buf, sizeof buf, "%-6d %-10s %-20s %-9s %s", s.index, s.type.c_str(), s.codec.c_str(),
                          s.language.empty() ? "-" : s.language.c_str(), s.form.c_str());
            std::string l = buf;
            while (!l.empty() && l.back() == ' ') l.pop_back();
            return l;
        }();
        std::printf("%s\n", line.c_str());
    }
}

// The caption services the plug-in serves, as its listing call names them (what the first
// seconds of each video stream carry): a video stream's own index is its CC1, marked on its
// entry; the other services get entries of their own, after the container's streams.
void add_caption_services(const std::vector<DemuxerStreamEntry>& listed, dump::SourceInfo* info) {
    const size_t container_streams = info->streams.size();
    for (const DemuxerStreamEntry& e : listed) {
        const int index = static_cast<int>(e.stream_id & DEMUXER_STREAM_INDEX_BITS);
        const std::string fourcc(reinterpret_cast<const char*>(&e.fourcc), sizeof e.fourcc);
        if (fourcc != "c608" && fourcc != "c708") continue;
        if (static_cast<size_t>(index) < container_streams) {
            dump::StreamEntry& s = info->streams[static_cast<size_t>(index)];
            if (s.type != "video") continue;
            s.captions = true;
            s.form = "text, c608 captions";
            continue;
        }
        dump::StreamEntry s;
        s.index = index;
        s.type = "captions";
        s.codec = fourcc;
        s.form = std::string("text, ") + e.label;
        s.captions = true;
        info->streams.push_back(s);
    }
}

std::string describe(const dump::StreamEntry& s) {
    std::string d = s.codec;
    if (!s.form.empty()) d += ", " + s.form;
    if (!s.language.empty()) d += ", " + s.language;
    return d;
}

// Whether iconv converts from the set `name` (as the plug-in opens its converters).
bool iconv_knows(const std::string& name) {
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// The streams to read: the one asked for, or the first subtitle stream, else the first video
// stream with captions (marked by add_caption_services), or (default sample) every subtitle
// stream. False with *error set when that is not a stream the plug-in reads.
bool choose_streams(const dump::Options& o, bool default_run, const dump::SourceInfo& info,
                    std::vector<int>* chosen, std::string* error) {
    const std::string& file = o.file;
    if (o.stream >= 0) {
        const dump::StreamEntry* found = info.find(o.stream);
        if (!found) {
            *error = "stream " + std::to_string(o.stream) + " does not exist: " + file + " has " +
                     std::to_string(info.container_streams()) + " stream(s) (--list shows them)";
            return false;
        }
        const dump::StreamEntry& s = *found;
        if (!s.is_readable()) {
            *error = "stream " + std::to_string(o.stream) + " of " + file + " is a " + s.type + " stream (" +
                     s.codec + "), not a subtitle stream (--list shows them)";
            return false;
        }
        if (o.stream > dump::kMaxStreamIndex) {
            *error = "stream " + std::to_string(o.stream) + " is beyond the plug-in's stream ids";
            return false;
        }
        chosen->push_back(o.stream);
        return true;
    }
    for (const dump::StreamEntry& s : info.streams) {
        if (s.is_subtitle() && s.index <= dump::kMaxStreamIndex) chosen->push_back(s.index);
        if (!chosen->empty() && !default_run) break;
    }
    for (const dump::StreamEntry& s : info.streams) {
        if (!chosen->empty()) break;
        if (s.captions) chosen->push_back(s.index);
    }
    if (chosen->empty()) {
        *error = file + " has no subtitle stream and no captions in its video (--list shows its streams)";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dump::Options o;
    std::string error;
    if (!dump::parse_options(argc, argv, &o, &error)) {
        note("%s (see --help)", error.c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(dump::usage_text(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("quobix-dump %s\n", QUOBIX_VERSION);
        return 0;
    }
    // The plug-in's log lines and FFmpeg's messages stay out of the output unless asked for.
    if (o.log) {
        VelkLogSetSink(log_to_stderr, nullptr);
        av_log_set_level(AV_LOG_WARNING);
    } else {
        VelkLogSetQuiet(1);
        av_log_set_level(AV_LOG_QUIET);
    }

    if (!o.charset.empty() && !iconv_knows(o.charset)) {
        note("--charset %s: iconv knows no character set of that name (iconv --list names them)", o.charset.c_str());
        return kExitUsage;
    }
    dump::StdinCopy stdin_copy;
    if (o.file == "-") {
        if (!stdin_copy.make(&error)) return fail(error);
        o.file = stdin_copy.path();
    }

    const bool default_run = o.file.empty();
    if (default_run) {
        bool made = false;
        if (!dump::ensure_default_sample(&o.file, &made, &error)) return fail(error);
        if (made) note("made the default sample %s", o.file.c_str());
    }
    dump::SourceInfo info;
    std::string probe_error;
    const bool probed = dump::probe_source(o.file, &info, &probe_error);
    dump::Plugin plugin;
    const bool loaded = plugin.load(o.plugin.empty() ? dump::default_plugin_path() : o.plugin, &error);
    // What the plug-in serves, asked once: listing opens the source as start does and reads the
    // first seconds of its video streams.
    std::vector<DemuxerStreamEntry> listed;
    bool asked_plugin = false;
    auto plugin_listing = [&]() -> const std::vector<DemuxerStreamEntry>& {
        if (!asked_plugin && loaded && !plugin.list_streams(o.file, o.charset, &listed)) listed.clear();
        asked_plugin = true;
        return listed;
    };
    // A text file that FFmpeg cannot open as it is may still be one the plug-in reads.
    if (!probed && !dump::describe_served_file(plugin_listing(), &info)) return fail(probe_error);
    if (o.list) {
        // Without the plug-in the list still shows what FFmpeg sees.
        add_caption_services(plugin_listing(), &info);
        print_streams(info);
        return 0;
    }
    // Reading the video's first seconds is needed only when captions may be what is read.
    const dump::StreamEntry* asked = info.find(o.stream);
    if ((o.stream >= 0 && (!asked || asked->type == "video")) || (o.stream < 0 && info.first_subtitle() < 0)) {
        add_caption_services(plugin_listing(), &info);
    }
    std::vector<int> streams;
    if (!choose_streams(o, default_run, info, &streams, &error)) return fail(error);
    if (!loaded) return fail(error);

    // The default run shows its pictures without being asked, next to the sample.
    bool has_pictures = false;
    for (int s : streams) has_pictures |= info.find(s)->form == "picture";
    if (default_run && o.png_dir.empty() && has_pictures) o.png_dir = dump::samples_dir() + "/default-sample-pictures";
    if (!o.png_dir.empty()) {
        // The folder itself is made, not its missing parents: a mistyped path makes no tree.
        std::error_code ec;
        std::filesystem::create_directory(o.png_dir, ec);
        if (ec == std::errc::no_such_file_or_directory) {
            return fail("cannot make " + o.png_dir + " for pictures: the folder it would go in does not exist");
        }
        if (ec || !std::filesystem::is_directory(o.png_dir)) {
            return fail("cannot use " + o.png_dir + " for pictures: " + (ec ? ec.message() : "not a directory"));
        }
    }

    const std::unique_ptr<dump::SampleWriter> writer = dump::make_writer(o.format, stdout);
    for (int s : streams) {
        const dump::StreamEntry& entry = *info.find(s);
        if (default_run) note("stream %d of %s (%s)", s, o.file.c_str(), describe(entry).c_str());
        dump::RunRequest request;
        request.file = o.file;
        request.stream = s;
        request.charset = o.charset;
        request.seek = o.seek;
        request.seek_ticks = o.seek_ticks;
        request.count = o.count;
        request.png_dir = o.png_dir;
        request.source_ticks = info.duration_ticks;
        dump::RunResult result;
        const bool ok = dump::run_stream(plugin, request, writer.get(), &result, &error);
        std::fflush(stdout);
        if (!ok && result.refused && !dump::stream_has_packets(o.file, s)) {
            return fail("stream " + std::to_string(s) + " of " + o.file + " holds no cue: FFmpeg reads nothing from it");
        }
        if (!ok) return fail(error);
        if (result.nothing_after_seek) {
            note("stream %d has no sample at or after %s s", s, dump::format_seconds(o.seek_ticks).c_str());
        }
        if (result.undecodable > 0) {
            note("%lld packet(s) of stream %d did not decode and were skipped%s", static_cast<long long>(result.undecodable),
                 s, entry.form == "text" ? " (is the character set right? --charset NAME sets it)" : "");
        }
        if (result.pictures_written > 0) {
            note("wrote %lld picture(s) of stream %d as PNG to %s", static_cast<long long>(result.pictures_written), s,
                 o.png_dir.c_str());
        } else if (entry.form == "picture" && !writer->shows_pictures() && o.png_dir.empty()) {
            note("stream %d carries pictures, which %s cannot hold (--png DIR writes them)", s,
                 o.format == dump::Format::Vtt ? "WebVTT" : "SubRip");
        }
    }
    writer->finish();
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the output");
}
