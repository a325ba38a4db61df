// SPDX-License-Identifier: LGPL-2.1-or-later
#include "progress.h"

#include "sample.h"

#include <cstdio>
#include <unistd.h>

namespace dump {

// Draws a single status line on stderr and rewrites it in place. Whether to draw is decided once,
// here, and the length threshold also keeps total_ above zero for the division in update. Because
// clear resets drawn_, the next update redraws even at an unchanged percentage.
Progress::Progress(int64_t total_ticks) : total_(total_ticks) {
    enabled_ = total_ticks >= kLongSourceTicks && isatty(STDERR_FILENO);
    stdout_tty_ = isatty(STDOUT_FILENO);
}

void Progress::update(int64_t position_ticks) {
    if (!enabled_) return;
    if (position_ticks < 0) position_ticks = 0;
    if (position_ticks > total_) position_ticks = total_;
    const int percent = static_cast<int>(position_ticks * 100 / total_);
    if (drawn_ && percent == percent_) return;
    percent_ = percent;
    // Seconds are enough on a progress line; the clock is cut before its milliseconds.
    const std::string at = format_clock(position_ticks, '.'), of = format_clock(total_, '.');
    // The carriage return and the erase sequence overwrite the previous line; %.8s turns
    // 00:12:30.500 into 00:12:30.
    std::fprintf(stderr, "\rquobix-dump: %.8s of %.8s (%d%%)\033[K", at.c_str(), of.c_str(), percent);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace dump
