// SPDX-License-Identifier: LGPL-2.1-or-later
// The readable format: one line per sample,
//   START         END           DURATION  TEXT or [picture WxH]
// with a text's further lines indented under its first.
#include "output.h"

namespace dump {
namespace {

// Lays samples out in columns for reading: start, end and duration, then a picture's size and path
// or the lines of a text. The time columns are built once per sample as a prefix, whose length
// also sets the indent of further lines, so these stay aligned even when a clock grows wider. The
// function at the end maps a format to the factory of its writer.
class TextWriter : public SampleWriter {
public:
    explicit TextWriter(std::FILE* out) : out_(out) {}

    void write(const Sample& s) override {
        const std::string head = format_clock(s.start_ticks, '.') + "  " + format_clock(s.end_ticks(), '.') +
                                 "  " + pad(format_seconds(s.duration_ticks) + "s", 8) + "  ";
        if (s.picture) {
            std::string what = "[picture " + std::to_string(s.width) + "x" + std::to_string(s.height) + "]";
            if (!s.png_path.empty()) what += " " + s.png_path;
            std::fprintf(out_, "%s%s\n", head.c_str(), what.c_str());
            return;
        }
        const std::vector<std::string> lines = text_lines(s.text);
        // A text sample without lines still gets its time columns, so it stays visible in the
        // listing.
        if (lines.empty()) {
            std::fprintf(out_, "%s\n", head.c_str());
            return;
        }
        const std::string indent(head.size(), ' ');
        for (size_t i = 0; i < lines.size(); ++i) {
            std::fprintf(out_, "%s%s\n", i == 0 ? head.c_str() : indent.c_str(), lines[i].c_str());
        }
    }

private:
    // Pads on the left so that numbers line up at their right edge: "2.000s" has 6 characters and
    // gets two spaces for width 8. A longer string is returned whole.
    static std::string pad(std::string s, size_t width) {
        if (s.size() < width) s.insert(0, width - s.size(), ' ');
        return s;
    }
    std::FILE* out_;
};

}  // namespace

std::unique_ptr<SampleWriter> make_text_writer(std::FILE* out) { return std::make_unique<TextWriter>(out); }

std::unique_ptr<SampleWriter> make_writer(Format format, std::FILE* out) {
    switch (format) {
    case Format::Srt: return make_srt_writer(out);
    case Format::Vtt: return make_vtt_writer(out);
    case Format::Json: return make_json_writer(out);
    // Text leaves the switch and shares the final return with a value outside the enumeration.
    case Format::Text: break;
    }
    return make_text_writer(out);
}

}  // namespace dump
