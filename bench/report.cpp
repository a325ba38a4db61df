// SPDX-License-Identifier: LGPL-2.1-or-later
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {
namespace {

// The first threshold the value reaches picks the unit: 0.00025 s is below 1e-3 but not below
// 1e-6, so it prints as "250.00 us". Zero falls through to "0.0 ns".
std::string duration(double s) {
    char buf[32];
    if (s >= 1) std::snprintf(buf, sizeof buf, "%.3f s", s);
    else if (s >= 1e-3) std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    else if (s >= 1e-6) std::snprintf(buf, sizeof buf, "%.2f us", s * 1e6);
    else std::snprintf(buf, sizeof buf, "%.1f ns", s * 1e9);
    return buf;
}

// Takes differences of two peaks as well as sizes, so the value may be negative and keeps its
// sign. 1572864 bytes print as "1.5 MiB".
std::string mib(int64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

const char* verdict(bool met) { return met ? "ok" : "MISSED"; }

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // A quote or backslash gets its escape here and is then appended itself by the else branch
        // below.
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_number(double v) {
    // JSON has no way to write infinity or NaN, so they become null and the output still parses.
    if (!std::isfinite(v)) return "null";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Zero items give 0 instead of a division by zero, so a result of 0 means there is no figure.
double per_item(double seconds, int64_t items) { return items > 0 ? seconds / static_cast<double>(items) : 0; }

} // namespace

// The first row of that name wins. The pointer goes into rows, so adding a row can invalidate it.
const Row* Report::find(const std::string& name) const {
    for (const Row& row : rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// A result of 0 means the spread cannot be told: no scaling rows are named, or one of them is
// absent, failed or produced no items. Otherwise, 1000 items in 2 ms and 10000 in 25 ms are 2 us
// and 2.5 us each, a spread of 1.25.
double Report::scaling_spread() const {
    double lo = 0, hi = 0;
    for (const std::string& name : scaling) {
        const Row* row = find(name);
        if (!row || !row->error.empty() || row->items <= 0) return 0;
        const double t = per_item(row->plugin_s, row->items);
        // Zero stands for "no minimum yet"; without that test the starting 0 would stay the
        // minimum.
        lo = lo == 0 ? t : std::min(lo, t);
        hi = std::max(hi, t);
    }
    return lo > 0 ? hi / lo : 0;
}

void print_table(const Report& report) {
    std::printf("Quobix benchmark: the plug-in against FFmpeg used directly; %d interleaved pairs after a "
                "warm-up, medians\n\n", report.pairs);
    std::printf("%-40s %12s %12s %7s %9s %7s %s\n", "workload", "plug-in", "baseline", "ratio", "target", "", "same output");
    for (const Row& row : report.rows) {
        // A failed row has no figures worth printing, so its error takes the place of all the
        // columns.
        if (!row.error.empty()) {
            std::printf("%-40s not run: %s\n", row.label.c_str(), row.error.c_str());
            continue;
        }
        // Stays empty for a row without a target, which leaves both the target and the verdict
        // column blank.
        char target[16] = "";
        if (row.target > 0) std::snprintf(target, sizeof target, "<= %.2f", row.target);
        // The ratio is a median of its own, so it need not equal the quotient of the two times
        // printed beside it.
        std::printf("%-40s %12s %12s %7.3f %9s %7s %s\n", row.label.c_str(), duration(row.plugin_s).c_str(),
                    duration(row.baseline_s).c_str(), row.ratio, target,
                    row.target > 0 ? verdict(row.ratio_met()) : "",
                    !row.comparable ? "n/a (other work)" : row.same_output ? "yes" : "NO");
        // A row with a memory target gets this block even when nothing was measured; peak_met() is
        // then false, so the missing measurement reads as MISSED.
        if (row.peak_plugin >= 0 || row.peak_target > 0) {
            std::printf("    peak memory, each side alone in a process: plug-in %s (%s above an idle process, "
                        "%.2f x the file's %s)\n",
                        mib(row.peak_plugin).c_str(), mib(row.peak_plugin - row.floor_plugin).c_str(),
                        row.peak_file_multiple(), mib(row.file_bytes).c_str());
            std::printf("    %-40s baseline %s (%s above an idle process)\n", "", mib(row.peak_baseline).c_str(),
                        mib(row.peak_baseline - row.floor_baseline).c_str());
            // This subtracts the baseline's peak, not the idle floor. With peaks of 30 and 20 MiB
            // and a 5 MiB file the share is 2.00 x, which misses a target of 2 because the
            // comparison is strict.
            std::printf("    %-40s the plug-in's own share: %s = %.2f x the file (target < %.0f x: %s)\n", "",
                        mib(row.peak_plugin - row.peak_baseline).c_str(), row.peak_share_multiple(),
                        row.peak_target, verdict(row.peak_met()));
        }
    }
    if (!report.scaling.empty()) {
        std::printf("\ntime per cue (text, detection and pointer fetch):\n");
        for (const std::string& name : report.scaling) {
            const Row* row = report.find(name);
            // A failed row is left out of the list but still makes the spread 0.
            if (!row || !row->error.empty()) continue;
            std::printf("    %-36s plug-in %10s   baseline %10s\n", row->label.c_str(),
                        duration(per_item(row->plugin_s, row->items)).c_str(),
                        duration(per_item(row->baseline_s, row->items)).c_str());
        }
        const double spread = report.scaling_spread();
        // The test for a spread above 0 keeps an unknown spread from passing as a very small one.
        std::printf("    largest / smallest plug-in time per cue: %.3f (target <= %.2f: %s)\n", spread,
                    report.scaling_target, verdict(spread > 0 && spread <= report.scaling_target));
    }
}

// Everything goes out as one object on a single line. Keys that do not apply to a row are left
// out, so a reader must test for them.
void print_json(const Report& report) {
    std::printf("{\"pairs\":%d,\"workloads\":[", report.pairs);
    for (size_t i = 0; i < report.rows.size(); ++i) {
        const Row& row = report.rows[i];
        std::printf("%s{\"name\":%s,\"label\":%s", i ? "," : "", json_string(row.name).c_str(),
                    json_string(row.label).c_str());
        // The object is closed here after name, label and error; the comma before the next row
        // comes from the index test above, so skipping the rest is harmless.
        if (!row.error.empty()) {
            std::printf(",\"error\":%s}", json_string(row.error).c_str());
            continue;
        }
        // same_output has three states: null where the two sides do different work, so that it is
        // not read as a mismatch. The casts to long long match %lld, as int64_t may be plain long.
        std::printf(",\"plugin_s\":%s,\"baseline_s\":%s,\"ratio\":%s,\"items\":%lld,\"same_output\":%s",
                    json_number(row.plugin_s).c_str(), json_number(row.baseline_s).c_str(),
                    json_number(row.ratio).c_str(), static_cast<long long>(row.items),
                    !row.comparable ? "null" : row.same_output ? "true" : "false");
        std::printf(",\"plugin_per_item_s\":%s,\"baseline_per_item_s\":%s",
                    json_number(per_item(row.plugin_s, row.items)).c_str(),
                    json_number(per_item(row.baseline_s, row.items)).c_str());
        if (row.target > 0) {
            std::printf(",\"target\":%s,\"met\":%s", json_number(row.target).c_str(),
                        row.ratio_met() ? "true" : "false");
        }
        // Unlike the table, this asks only for a measured peak: a row with a memory target but no
        // measurement has no peak keys, not even peak_met.
        if (row.peak_plugin >= 0) {
            std::printf(",\"peak_plugin_bytes\":%lld,\"peak_baseline_bytes\":%lld,\"idle_plugin_bytes\":%lld,"
                        "\"idle_baseline_bytes\":%lld,\"file_bytes\":%lld,\"peak_above_idle_file_multiple\":%s,"
                        "\"peak_share_file_multiple\":%s,\"peak_share_target_file_multiple\":%s,\"peak_met\":%s",
                        static_cast<long long>(row.peak_plugin), static_cast<long long>(row.peak_baseline),
                        static_cast<long long>(row.floor_plugin), static_cast<long long>(row.floor_baseline),
                        static_cast<long long>(row.file_bytes), json_number(row.peak_file_multiple()).c_str(),
                        json_number(row.peak_share_multiple()).c_str(), json_number(row.peak_target).c_str(),
                        row.peak_met() ? "true" : "false");
        }
        std::printf("}");
    }
    std::printf("]");
    if (!report.scaling.empty()) {
        std::printf(",\"scaling\":{\"workloads\":[");
        for (size_t i = 0; i < report.scaling.size(); ++i) {
            std::printf("%s%s", i ? "," : "", json_string(report.scaling[i]).c_str());
        }
        const double spread = report.scaling_spread();
        // An unknown spread is written as 0 with met false, the same rule as in the table.
        std::printf("],\"plugin_per_cue_spread\":%s,\"target\":%s,\"met\":%s}", json_number(spread).c_str(),
                    json_number(report.scaling_target).c_str(),
                    spread > 0 && spread <= report.scaling_target ? "true" : "false");
    }
    std::printf("}\n");
}

} // namespace bench
