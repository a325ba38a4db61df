// SPDX-License-Identifier: LGPL-2.1-or-later
// The EBU-STL reader over any bytes (the whole file): never a read past them, and what it
// accepts comes out as cues in time order, each with text and no empty line.
#include "ebustl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LooksLikeEbuStl(data, size);
    const EbuStlParse p = ParseEbuStl(data, size);
    if (!p.ok && (p.problems.empty() || !p.cues.empty())) std::abort();
    for (size_t i = 0; i < p.cues.size(); ++i) {
        const TimedCue& c = p.cues[i];
        if (c.begin_ticks < 0 || c.begin_ticks >= c.end_ticks || c.text.empty()) std::abort();
        if (c.text.front() == '\n' || c.text.back() == '\n' || c.text.find("\n\n") != std::string::npos) std::abort();
        if (i > 0 && c.begin_ticks < p.cues[i - 1].begin_ticks) std::abort();
    }
    return 0;
}
