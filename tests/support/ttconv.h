// SPDX-License-Identifier: LGPL-2.1-or-later
// The independent reader the cross-checks compare with: Debian's python3-ttconv run as a
// command, and the SubRip it writes read back as cues.
#ifndef QUOBIX_TESTS_SUPPORT_TTCONV_H
#define QUOBIX_TESTS_SUPPORT_TTCONV_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qtest {

// Runs `ttconv args...` (found on PATH, no shell), its output and errors to /dev/null; true
// when it exited with 0.
bool RunTtconv(const std::vector<std::string>& args);
// The arguments as one line, for failure messages.
std::string TtconvCommand(const std::vector<std::string>& args);

struct SubRipCue {
    int64_t start_ms = 0, end_ms = 0;
    std::string text;  // the cue's lines joined by "\n"
    bool operator==(const SubRipCue& o) const { return start_ms == o.start_ms && end_ms == o.end_ms && text == o.text; }
    friend std::ostream& operator<<(std::ostream& os, const SubRipCue& c) {
        return os << c.start_ms << "-" << c.end_ms << " \"" << c.text << "\"";
    }
};

// The cues of a SubRip text: every "HH:MM:SS,mmm --> HH:MM:SS,mmm" line and the lines after it
// up to a blank one. A line with " --> " whose start does not read as a time is passed over.
std::vector<SubRipCue> ParseSubRip(const std::string& srt);

} // namespace qtest

#endif
