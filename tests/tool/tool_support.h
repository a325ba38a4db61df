// SPDX-License-Identifier: LGPL-2.1-or-later
// Running the built quobix-dump and reading what it wrote: its streams, SubRip re-read through
// FFmpeg, PNG pictures decoded by FFmpeg, JSON lines.
#ifndef QUOBIX_TESTS_TOOL_TOOL_SUPPORT_H
#define QUOBIX_TESTS_TOOL_TOOL_SUPPORT_H

#include "fixtures/fixtures.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

struct ToolResult {
    int exit_code = -1;  // -1: did not exit normally
    std::string out, err;
    std::vector<std::string> err_lines() const;
};

struct RunOptions {
    std::string tool = QUOBIX_DUMP_PATH;
    std::string cwd;                  // empty: the test's own
    bool stderr_on_terminal = false;  // stderr on a pseudo-terminal instead of a pipe
    std::string stdin_path;           // standard input read from this file; empty: /dev/null
};

// Runs the tool with args and collects both outputs and its exit status.
ToolResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});

// One cue as FFmpeg's decoder hands it: times in ms, the text field of the ASS event line.
struct Cue {
    int64_t start_ms = 0, end_ms = 0;
    std::string text;
};
// Every event of stream `stream` (-1: the first subtitle stream) of path, decoded by FFmpeg.
std::vector<Cue> ReadCues(const std::string& path, int stream = -1);

// A decoded PNG, RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};
std::optional<Picture> DecodePng(const std::string& path);

// A flat JSON object: numbers (integers) and strings.
struct JsonValue {
    bool is_string = false;
    std::string str;
    int64_t num = 0;
};
using JsonObject = std::map<std::string, JsonValue>;
// Parses one line holding one flat object; nullopt when it is not valid JSON of that shape.
std::optional<JsonObject> ParseJsonObject(const std::string& line);

std::vector<std::string> SplitLines(const std::string& text);
// The blank-separated words of a line.
std::vector<std::string> Words(const std::string& line);

// Runs --list on path and checks that it lists one stream, a subtitle stream of codec whose form
// is text.
void ExpectListedAsOneTextStream(const std::string& path, const std::string& codec);

// An ASS track of one event per text, each 1.5 s long (kept so by the plug-in), 2 s apart.
template <typename Row, size_t N>
fixtures::MediaSpec AssTrack(const Row (&rows)[N]) {
    fixtures::MediaSpec media;
    media.codec = fixtures::Codec::Ass;
    for (size_t i = 0; i < N; ++i) media.events.push_back({static_cast<int64_t>(i) * 2000, 1500, rows[i].ass, {}});
    return media;
}

// A SubRip file as plain text: numbered cues, each a time line and text lines. Checks the
// structure (numbers counting from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm", a blank line after each
// cue) and fails the running test where it is broken.
struct SrtCue {
    int number = 0;
    std::string times;
    std::vector<std::string> lines;
};
std::vector<SrtCue> ParseSrt(const std::string& text);

}  // namespace tooltest

#endif
