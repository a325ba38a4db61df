// SPDX-License-Identifier: LGPL-2.1-or-later
// The TTML reader over any bytes: never more than its bounds, and whatever it accepts comes
// out as display states in time order that do not overlap, each with text; the same for the
// states of images, each naming an image the document listed.
#include "timedtext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// libxml2's messages: a few per document, each one line.
struct Lines {
    int count = 0;
    static void write(void* user, const char* line) {
        Lines* lines = static_cast<Lines*>(user);
        if (++lines->count > kTtmlMaxLoggedMessages + 1 || std::strchr(line, '\n')) std::abort();
    }
};

// Picture states in time order, none overlapping, none empty, each placement an image listed;
// within [lo, hi) when those are given.
void check_pictures(const TimedPictures& pictures, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
    for (size_t i = 0; i < pictures.states.size(); ++i) {
        const TimedPictureState& state = pictures.states[i];
        if (state.begin_ticks >= state.end_ticks || state.shown.empty()) std::abort();
        if (state.begin_ticks < lo || state.end_ticks > hi) std::abort();
        if (i > 0 && state.begin_ticks < pictures.states[i - 1].end_ticks) std::abort();
        for (const TimedImagePlacement& at : state.shown)
            if (at.image < 0 || static_cast<size_t>(at.image) >= pictures.images.size() || at.x < 0 || at.y < 0)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<TimedCue> cues;
    std::string reason;
    Lines lines;
    TimedTextLog log;
    log.write = Lines::write;
    log.user = &lines;
    if (parse_ttml_document(bytes, size, "WINDOWS-1252", &cues, &reason, log)) {
        for (size_t i = 0; i < cues.size(); ++i) {
            if (cues[i].begin_ticks >= cues[i].end_ticks || cues[i].text.empty()) std::abort();
            if (i > 0 && cues[i].begin_ticks < cues[i - 1].end_ticks) std::abort();
        }
    } else if (reason.empty()) {
        std::abort();
    }
    std::vector<TimedCue> sample;
    if (ttml_sample_cues(bytes, size, 10000000, 30000000, size % 2 == 1, &sample, &reason)) {
        for (const TimedCue& cue : sample)
            if (cue.begin_ticks < 10000000 || cue.end_ticks > 30000000) std::abort();
    }
    TimedPictures pictures;
    if (ttml_file_cues(bytes, size, nullptr, &cues, &reason, {}, &pictures)) check_pictures(pictures);
    TtmlParser parser;
    if (ttml_sample_has_images(bytes, size) &&
        ttml_sample_pictures(&parser, bytes, size, 10000000, 30000000, size % 2 == 1, &pictures, &reason))
        check_pictures(pictures, 10000000, 30000000);
    std::string subrip;
    ttml_to_subrip(bytes, size, nullptr, &subrip, &reason);
    is_ttml_document(bytes, size);
    return 0;
}
