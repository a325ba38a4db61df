// SPDX-License-Identifier: LGPL-2.1-or-later
// WebVTT, laid out as FFmpeg's webvtt muxer lays it out: the signature line, then each cue
// after an empty line, its time line and its text. Pictures have no place in it and are skipped.
#include "output.h"

#include "ass_to_vtt.h"
#include "cue_pieces.h"

#include <cinttypes>

namespace dump {
namespace {

// [HH:]MM:SS.mmm, the hours only when there are any, as FFmpeg writes them.
std::string vtt_clock(int64_t ticks) {
    const int64_t ms = ticks / 10000;
    char buf[40];
    if (ms >= 3600000) {
        std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    } else {
        std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ".%03" PRId64, ms / 60000, ms / 1000 % 60,
                      ms % 1000);
    }
    return buf;
}

class VttWriter : public CueWriter {
public:
    explicit VttWriter(std::FILE* out) : out_(out) {}
    ~VttWriter() override { flush(); }

    void write(const Sample& s) override {
        signature();
        CueWriter::write(s);
    }

    // A source without any text sample still makes a valid (empty) WebVTT file.
    void finish() override {
        signature();
        CueWriter::finish();
    }

private:
    void write_cue(const Sample& s) override {
        // WebVTT has no negative times; an MPEG-TS source can shift a cue before zero.
        const int64_t start = s.start_ticks < 0 ? 0 : s.start_ticks;
        const int64_t end = s.end_ticks() < start ? start : s.end_ticks();
        std::fprintf(out_, "\n%s --> %s\n", vtt_clock(start).c_str(), vtt_clock(end).c_str());
        for (const std::string& line : ass_to_vtt_lines(s.text)) std::fprintf(out_, "%s\n", line.c_str());
    }

    void signature() {
        if (signed_) return;
        std::fputs("WEBVTT\n", out_);
        signed_ = true;
    }
    std::FILE* out_;
    bool signed_ = false;
};

}  // namespace

std::unique_ptr<SampleWriter> make_vtt_writer(std::FILE* out) { return std::make_unique<VttWriter>(out); }

}  // namespace dump
