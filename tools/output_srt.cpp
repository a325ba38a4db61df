// SPDX-License-Identifier: LGPL-2.1-or-later
// SubRip: numbered cues of the text samples; pictures have no place in it and are skipped.
#include "output.h"

#include "ass_to_srt.h"
#include "cue_pieces.h"

namespace dump {
namespace {

class SrtWriter : public CueWriter {
public:
    explicit SrtWriter(std::FILE* out) : out_(out) {}
    ~SrtWriter() override { flush(); }

private:
    void write_cue(const Sample& s) override {
        // SubRip has no negative times; an MPEG-TS source can shift a cue before zero.
        const int64_t start = s.start_ticks < 0 ? 0 : s.start_ticks;
        const int64_t end = s.end_ticks() < start ? start : s.end_ticks();
        std::fprintf(out_, "%d\n%s --> %s\n", ++cues_, format_clock(start, ',').c_str(),
                     format_clock(end, ',').c_str());
        for (const std::string& line : ass_to_srt_lines(s.text)) std::fprintf(out_, "%s\n", line.c_str());
        std::fputs("\n", out_);
    }

    std::FILE* out_;
    int cues_ = 0;
};

}  // namespace

std::unique_ptr<SampleWriter> make_srt_writer(std::FILE* out) { return std::make_unique<SrtWriter>(out); }

}  // namespace dump
