// SPDX-License-Identifier: LGPL-2.1-or-later
// The figures of one benchmark run, printed as a table or as one JSON object.
#ifndef QUOBIX_BENCH_REPORT_H
#define QUOBIX_BENCH_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string name;   // stable key: "text", "pictures", "start-srt", "start-mkv", "seek", "text-1000"...
    std::string label;  // for the table
    double plugin_s = 0, baseline_s = 0, ratio = 0;  // medians; ratio = median of the pair ratios
    double target = 0;           // largest ratio allowed, 0 = none
    bool same_output = false;    // the two sides' digests and counts agreed in the warm-up
    // The baseline makes what the plug-in makes (false: it does other work, packet reading or
    // another decoder's events, and same_output says nothing).
    bool comparable = true;
    int64_t items = 0;           // samples, seeks or starts per measurement
    std::string error;           // set when the workload could not run
    // Peak resident memory of the workload run alone in a child process, bytes; -1 = not measured.
    // The floors are idle processes that loaded the same libraries (with the plug-in, without it):
    // what the workload itself costs is the peak above its floor.
    int64_t peak_plugin = -1, peak_baseline = -1, floor_plugin = -1, floor_baseline = -1, file_bytes = -1;
    // The plug-in's own share, its peak above the baseline's, must stay below this many file_bytes.
    double peak_target = 0;

    bool ratio_met() const { return target <= 0 || ratio <= target; }
    double peak_file_multiple() const {
        return file_bytes > 0 ? static_cast<double>(peak_plugin - floor_plugin) / static_cast<double>(file_bytes) : 0;
    }
    double peak_share_multiple() const {
        return file_bytes > 0 ? static_cast<double>(peak_plugin - peak_baseline) / static_cast<double>(file_bytes) : 0;
    }
    bool peak_met() const {
        return peak_target <= 0 || (peak_plugin >= 0 && peak_baseline >= 0 && peak_share_multiple() < peak_target);
    }
};

struct Report {
    int pairs = 0;
    std::vector<Row> rows;
    std::vector<std::string> scaling;  // names of the rows of the time-per-cue comparison, by size
    double scaling_target = 0;         // largest max/min of the plug-in's time per cue

    double scaling_spread() const;  // max/min of the plug-in's time per cue over the scaling rows
    const Row* find(const std::string& name) const;
};

void print_table(const Report& report);
void print_json(const Report& report);

} // namespace bench

#endif
