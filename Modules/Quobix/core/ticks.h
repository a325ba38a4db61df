// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's unit of time: 100-ns ticks, 10,000,000 a second. Stream times are rescaled to it;
// microsecond values (AV_TIME_BASE, as a format context's start_time) are ten ticks each.
#ifndef QUOBIX_TICKS_H
#define QUOBIX_TICKS_H

#include <cstdint>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerMicro = 10;
constexpr int64_t kMicrosPerSecond = 1000000; // AV_TIME_BASE
constexpr AVRational kTickBase = {1, static_cast<int>(kTicksPerSecond)};

// Ticks to microseconds, rounding toward zero.
constexpr int64_t ticks_to_micros(int64_t ticks) { return ticks / kTicksPerMicro; }

// Seconds, for log lines.
constexpr double ticks_to_seconds(int64_t ticks) { return static_cast<double>(ticks) / kTicksPerSecond; }

// Ticks to a stream's own time base, and microseconds likewise.
inline int64_t ticks_to_stream(int64_t ticks, AVRational tb) {
    return av_rescale(ticks, tb.den, static_cast<int64_t>(tb.num) * kTicksPerSecond);
}
inline int64_t micros_to_stream(int64_t micros, AVRational tb) {
    return av_rescale(micros, tb.den, static_cast<int64_t>(tb.num) * kMicrosPerSecond);
}

#endif
