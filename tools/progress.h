// SPDX-License-Identifier: LGPL-2.1-or-later
// A progress line on stderr for long sources, drawn only when stderr is a terminal:
//   quobix-dump: 00:12:30 of 01:00:00 (20%)
#ifndef QUOBIX_TOOLS_PROGRESS_H
#define QUOBIX_TOOLS_PROGRESS_H

#include <cstdint>

namespace dump {

// Sources at least this long get a progress line (100-ns ticks: five minutes).
constexpr int64_t kLongSourceTicks = 5LL * 60 * 10000000;

class Progress {
public:
    // total_ticks: the source's duration (0: unknown, no progress). Shown only when the source
    // is long and stderr is a terminal.
    explicit Progress(int64_t total_ticks);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Reports the position reached; redraws when the percentage changed or the line was cleared.
    void update(int64_t position_ticks);
    // Removes the line, e.g. before something else is written to the same terminal.
    void clear();
    // Whether anything written to stdout lands on the terminal the line is drawn on.
    bool shares_terminal() const { return enabled_ && stdout_tty_; }

private:
    int64_t total_ = 0;
    bool enabled_ = false;
    bool stdout_tty_ = false;
    bool drawn_ = false;
    int percent_ = -1;
};

}  // namespace dump

#endif
