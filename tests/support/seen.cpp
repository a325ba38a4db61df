// SPDX-License-Identifier: LGPL-2.1-or-later
#include "support/seen.h"

namespace qtest {

// Flattens samples into comparable values. Times are summed in ticks before dividing, so 15000 +
// 5000 ends at 2 ms, not 1.
Seen Saw(const Sample& s) {
    std::string content = s.text;
    if (s.kind == kSampleKindPicture) {
        // The size keeps 4x2 and 2x4 pictures with equal bytes apart.
        content = std::to_string(s.width) + "x" + std::to_string(s.height) + ":";
        for (const auto* plane : {&s.y, &s.u, &s.v, &s.a}) content.append(plane->begin(), plane->end());
    }
    return {s.start / kTicksPerMs, (s.start + s.duration) / kTicksPerMs, s.kind, content};
}

std::vector<Seen> SawAll(const std::vector<Sample>& samples) {
    std::vector<Seen> out;
    for (const auto& s : samples) out.push_back(Saw(s));
    return out;
}

} // namespace qtest
