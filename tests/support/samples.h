// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading samples out of a running instance the way a host does, into plain values.
#ifndef QUOBIX_TESTS_SUPPORT_SAMPLES_H
#define QUOBIX_TESTS_SUPPORT_SAMPLES_H

#include "support/plugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qtest {

struct Sample {
    int32_t kind = 0;
    int64_t start = 0;      // 100-ns ticks
    int32_t duration = 0;   // 100-ns ticks
    uint32_t size_out = 0;  // the detection's byte count (0 for the sample start primed)
    std::string text;       // text samples: text_size bytes
    int width = 0, height = 0;
    int linesize[3] = {0, 0, 0};
    std::vector<uint8_t> y, u, v, a; // picture planes

    // Picture pixel accessors (x, y in the picture's own coordinates).
    uint8_t Y(int px, int py) const { return y[static_cast<size_t>(py) * width + px]; }
    uint8_t A(int px, int py) const { return a[static_cast<size_t>(py) * width + px]; }
    uint8_t U(int px, int py) const { return u[static_cast<size_t>(py / 2) * linesize[1] + px / 2]; }
    uint8_t V(int px, int py) const { return v[static_cast<size_t>(py / 2) * linesize[1] + px / 2]; }
    // RGB of a pixel, from limited-range BT.601 YUV.
    void RGB(int px, int py, int& r, int& g, int& b) const;
};

constexpr int64_t kTicksPerMs = 10000;

// The current sample through the pointer delivery (fails the test when refused).
Sample Fetch(DemuxHandle h, uint32_t stream_id, uint32_t size_out = 0);

// The primed sample, then every further one until the detection reports the end (or max
// samples). Empty picture events (detection result 0) are counted in *empty_events.
std::vector<Sample> ReadAll(const Instance& inst, size_t max = SIZE_MAX, int* empty_events = nullptr);

// Starts a new instance on stream of path (charset: the user's set, or null) and returns every
// sample (ReadAll); a failed start fails the test with the log and returns none.
std::vector<Sample> StartedSamples(const std::string& path, int stream, const wchar_t* charset = nullptr);
// The text of each of those samples.
std::vector<std::string> StartedTexts(const std::string& path, int stream, const wchar_t* charset = nullptr);

} // namespace qtest

#endif
