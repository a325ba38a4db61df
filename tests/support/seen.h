// SPDX-License-Identifier: LGPL-2.1-or-later
// What a host sees of a sample, as a plain value to compare: its times (ms), kind and content.
#ifndef QUOBIX_TESTS_SUPPORT_SEEN_H
#define QUOBIX_TESTS_SUPPORT_SEEN_H

#include "support/samples.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qtest {

struct Seen {
    int64_t start_ms;
    int64_t end_ms;
    int32_t kind;
    std::string content; // text, or the picture's size and planes
    bool operator==(const Seen& o) const {
        return start_ms == o.start_ms && end_ms == o.end_ms && kind == o.kind && content == o.content;
    }
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << s.start_ms << "->" << s.end_ms << " " << (s.content.size() < 40 ? s.content : s.content.substr(0, 12) + "...");
    }
};

Seen Saw(const Sample& s);
std::vector<Seen> SawAll(const std::vector<Sample>& samples);

} // namespace qtest

#endif
