// SPDX-License-Identifier: LGPL-2.1-or-later
// JSON lines: one object per sample, times in 100-ns ticks.
//   {"sample":1,"kind":"text","start":10000000,"duration":20000000,"end":30000000,
//    "size":12,"text":"Hello\nWorld"}
//   {"sample":2,"kind":"picture",...,"size":1234,"width":40,"height":20,"png":"dir/0002.png"}
// A text's "\n" pairs become line breaks in "text"; other markup stays as delivered.
#include "output.h"

#include "wide.h"

#include <cinttypes>

namespace dump {
namespace {

// Prints a sample as one JSON object per line, in pieces: the numeric fields, then the picture
// fields or the text, then the closing brace. Paths and texts go through json_string, which
// returns them already quoted, so the format strings put no quotes around them. The stream is
// borrowed; the writer does not close it.
class JsonWriter : public SampleWriter {
public:
    explicit JsonWriter(std::FILE* out) : out_(out) {}

    void write(const Sample& s) override {
        std::fprintf(out_,
                     "{\"sample\":%d,\"kind\":\"%s\",\"start\":%" PRId64 ",\"duration\":%" PRId64
                     ",\"end\":%" PRId64 ",\"size\":%" PRId64,
                     s.number, s.picture ? "picture" : "text", s.start_ticks, s.duration_ticks,
                     s.end_ticks(), s.size);
        if (s.picture) {
            std::fprintf(out_, ",\"width\":%d,\"height\":%d", s.width, s.height);
            if (!s.png_path.empty()) std::fprintf(out_, ",\"png\":%s", json_string(s.png_path).c_str());
        } else {
            const std::vector<std::string> lines = text_lines(s.text);
            std::string joined;
            // The break goes between lines, not after each one, so a text whose last line ends in
            // a "\n" pair gets no trailing break here.
            for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
            std::fprintf(out_, ",\"text\":%s", json_string(joined).c_str());
        }
        std::fputs("}\n", out_);
    }

private:
    std::FILE* out_;
};

}  // namespace

// Returns a complete JSON string literal, quotes included. The bytes pass through sanitize_utf8
// before any escaping. Bytes of 0x80 and above match no case and are copied as they are, which
// keeps multi-byte characters whole.
std::string json_string(const std::string& raw) {
    const std::string s = sanitize_utf8(raw);
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::unique_ptr<SampleWriter> make_json_writer(std::FILE* out) { return std::make_unique<JsonWriter>(out); }

}  // namespace dump
