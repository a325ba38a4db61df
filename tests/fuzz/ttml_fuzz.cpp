// SPDX-License-Identifier: LGPL-2.1-or-later
// The TTML reader over any bytes: never more than its bounds, and whatever it accepts comes
// out as display states in time order that do not overlap, each with text.
#include "timedtext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// libxml2's messages: a few per document, each one line.
struct Lines {
    int count = 0;
    static void write(void* user, const char* line) {
        Lines* lines = static_cast<Lines*>(user);
        if (++lines->count > kTtmlMaxLoggedMessages + 1 || std::strchr(line, '\n')) std::abort();
    }
};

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
    std::string subrip;
    ttml_to_subrip(bytes, size, nullptr, &subrip, &reason);
    is_ttml_document(bytes, size);
    return 0;
}
