// SPDX-License-Identifier: LGPL-2.1-or-later
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace dump {
namespace {

// Turns the argument vector of the tool into an Options struct, and holds the help text that
// describes the same options. parse_options walks the arguments once, from left to right, and
// passes numeric values to two strict helpers that accept plain digits, or digits and a dot for
// seconds. The first bad argument ends the walk with false and one line in *error. Nothing is
// opened or checked on disk here, so a path or character set name is stored as typed.
bool parse_int(const std::string& s, int64_t max, int64_t* out) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoll reports overflow only through errno and does not clear it on success, so a value
    // left by an earlier call would make a good number fail.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    // The digit check has already refused signs and spaces, so v cannot be negative and only the
    // upper bound is tested. *out is written on success only.
    if (errno != 0 || v > max) return false;
    *out = v;
    return true;
}

// Seconds, with an optional fraction: "90", "1.5". Whole milliseconds are kept exactly.
bool parse_seconds(const std::string& s, int64_t* ticks) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The character check lets "1.2.3" and "." through; strtod then stops before the terminator,
    // so *end catches both. The limit of 1e9 seconds keeps the product below at 1e16, well inside
    // int64_t.
    if (*end != '\0' || !std::isfinite(v) || v < 0 || v > 1e9) return false;
    *ticks = std::llround(v * 10000000.0);
    return true;
}

}  // namespace

// Returns a string literal with static storage, so the caller must not free it. Option names,
// defaults and exit codes are repeated here by hand: change them together with parse_options.
const char* usage_text() {
    return "Usage: quobix-dump [options] [FILE]\n"
           "Loads the Quobix plug-in as a player does and prints the subtitle samples of FILE.\n"
           "FILE is a subtitle file, a media file FFmpeg opens or a URL it opens; - reads a\n"
           "subtitle file from standard input. Without FILE, the quobix-dump of a build tree runs\n"
           "on the default sample (made on first use, kept in the build tree): every subtitle\n"
           "stream, pictures written as PNG. An installed quobix-dump needs a FILE.\n"
           "\n"
           "  --list            list the streams of FILE (index, type, codec, language, form) and\n"
           "                    exit; a video stream's caption services other than CC1 follow\n"
           "                    the container's streams as streams of type captions\n"
           "  --stream N        read stream N, as --list numbers them (default: the first\n"
           "                    subtitle stream, else the first video stream with captions)\n"
           "  --format F        text (default), srt (a SubRip file of the text samples), vtt (a\n"
           "                    WebVTT file of them) or json (JSON Lines: one object per sample\n"
           "                    on a line of its own, times in 100-ns ticks)\n"
           "  --charset NAME    character set of the text subtitles, a name iconv knows\n"
           "                    (default: detected)\n"
           "  --png DIR         write every picture sample to DIR as an RGBA PNG (DIR is made;\n"
           "                    the folder it goes in must exist)\n"
           "  --seek SECONDS    seek to SECONDS before reading\n"
           "  --count N         stop after N samples\n"
           "  --log             show the plug-in's log lines on stderr\n"
           "  --plugin PATH     load the plug-in at PATH instead of the one that came with the tool\n"
           "  --version         print the version and exit\n"
           "  -h, --help        show this text\n"
           "\n"
           "Exit status: 0 done, 1 the plug-in, the file or the stream could not be used, 2 bad\n"
           "command line.\n";
}

bool parse_options(int argc, char** argv, Options* o, std::string* error) {
    *o = Options{};
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" counts as FILE, and so does everything after "--", which is how a file whose
        // name begins with a dash is given.
        if (files_only || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!o->file.empty()) {
                *error = "more than one FILE given (" + o->file + ", " + arg + ")";
                return false;
            }
            o->file = arg;
            continue;
        }
        if (arg == "--") {
            files_only = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        const size_t eq = arg.find('=');
        // Only long options split, and at the first '=': "--png=a=b" gives the name "--png" and
        // the value "a=b". "-h=x" stays whole and ends up as an unknown option.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        // Call at most once per option: without an inline value it advances i, so that the loop
        // skips the argument it used. That argument is taken even if it starts with a dash, so
        // "--count -5" hands "-5" to parse_int, which refuses it.
        const auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        const auto no_value = [&]() -> bool {
            // Tests has_value rather than the text, so "--list=" is refused too.
            if (has_value) *error = arg + " takes no value";
            return !has_value;
        };
        int64_t n = 0;
        if (arg == "-h" || arg == "--help") {
            if (!no_value()) return false;
            // Parsing goes on after this, so a later bad argument still makes the whole command
            // line fail.
            o->help = true;
        } else if (arg == "--version") {
            if (!no_value()) return false;
            o->version = true;
        } else if (arg == "--list") {
            if (!no_value()) return false;
            o->list = true;
        } else if (arg == "--log") {
            if (!no_value()) return false;
            o->log = true;
        } else if (arg == "--stream") {
            if (!take_value()) return false;
            // The bound is the largest 32-bit int, so the cast below loses nothing. The default of
            // -1 cannot be typed, as signs are refused.
            if (!parse_int(value, 0x7FFFFFFF, &n)) {
                *error = "--stream needs a stream index (0, 1, ...), not '" + value + "'";
                return false;
            }
            o->stream = static_cast<int>(n);
        } else if (arg == "--format") {
            if (!take_value()) return false;
            if (value == "text") {
                o->format = Format::Text;
            } else if (value == "srt") {
                o->format = Format::Srt;
            } else if (value == "vtt") {
                o->format = Format::Vtt;
            } else if (value == "json") {
                o->format = Format::Json;
            } else {
                *error = "--format is text, srt, vtt or json, not '" + value + "'";
                return false;
            }
        } else if (arg == "--charset") {
            if (!take_value()) return false;
            if (value.empty()) {
                *error = "--charset needs a character set name (GBK, WINDOWS-1251, ...)";
                return false;
            }
            o->charset = value;
        } else if (arg == "--png") {
            if (!take_value()) return false;
            // "--png=" and an empty quoted argument both arrive here as an empty value, which
            // Options reserves for "pictures are not written".
            if (value.empty()) {
                *error = "--png needs a directory";
                return false;
            }
            o->png_dir = value;
        } else if (arg == "--seek") {
            if (!take_value()) return false;
            if (!parse_seconds(value, &o->seek_ticks)) {
                *error = "--seek needs a time in seconds (90, 1.5), not '" + value + "'";
                return false;
            }
            // A separate flag, because "--seek 0" is a real request that seek_ticks alone could
            // not tell from the default.
            o->seek = true;
        } else if (arg == "--count") {
            if (!take_value()) return false;
            // With this maximum, only the overflow reported through errno can refuse a string of
            // digits. Zero is accepted and differs from the default of -1, which means every
            // sample.
            if (!parse_int(value, INT64_MAX, &n)) {
                *error = "--count needs a number of samples, not '" + value + "'";
                return false;
            }
            o->count = n;
        } else if (arg == "--plugin") {
            if (!take_value()) return false;
            if (value.empty()) {
                *error = "--plugin needs the path of a plug-in";
                return false;
            }
            o->plugin = value;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace dump
