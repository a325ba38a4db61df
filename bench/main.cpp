// quobix_bench: each workload run by the plug-in and by FFmpeg directly, interleaved (a warm-up
// pair that also compares what the two sides produced, then A B A B ...), medians reported.
//
//   quobix_bench [--json] [--pairs N] [--quick] [--only NAME[,NAME...]] [--media-dir DIR] [--regen]
//
// Peak memory is measured in a child process that runs one workload alone: this executable again,
// as  quobix_bench --child MODE PATH INDEX.
#include "common.h"
#include "media.h"
#include "report.h"
#include "sides.h"

#include "Host/Velk_Log/VelkLogHost.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

struct Options {
    bool json = false;
    bool quick = false;
    bool regenerate = false;
    int pairs = 7;
    std::set<std::string> only;
    std::string media_dir;
};

using Side = std::function<Outcome(bool deep)>;

// Runs a side `repeat` times and adds up the measured parts.
Outcome repeated(const Side& side, bool deep, int repeat) {
    Outcome total;
    for (int i = 0; i < repeat; ++i) {
        Outcome one = side(deep);
        total.seconds += one.seconds;
        total.items += one.items;
        total.digest = one.digest;
    }
    return total;
}

void measure(Row& row, const Side& plugin_side, const Side& baseline_side, int pairs, int repeat = 1) {
    // Warm-up: both sides once, with everything they produce in the digest.
    const Outcome a0 = plugin_side(true);
    const Outcome b0 = baseline_side(true);
    row.same_output = a0.digest == b0.digest && a0.items == b0.items;
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < pairs; ++i) {
        const Outcome a = repeated(plugin_side, false, repeat);
        const Outcome b = repeated(baseline_side, false, repeat);
        as.push_back(a.seconds);
        bs.push_back(b.seconds);
        ratios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
        row.items = a.items;
    }
    row.plugin_s = median(as);
    row.baseline_s = median(bs);
    row.ratio = median(ratios);
}

std::string self_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw std::runtime_error("cannot find this executable");
    buf[n] = '\0';
    return buf;
}

// Peak resident set of `quobix_bench --child mode path index`, in bytes; -1 when it failed.
int64_t child_peak(const std::string& mode, const std::string& path, int index) {
    const std::string exe = self_path();
    const std::string idx = std::to_string(index);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const char* argv[] = {exe.c_str(), "--child", mode.c_str(), path.c_str(), idx.c_str(), nullptr};
        execv(exe.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<int64_t>(usage.ru_maxrss) * 1024; // Linux reports KiB
}

// The child's side of child_peak.
int run_child(const std::string& mode, const std::string& path, int index) {
    const std::string tmp = make_temp_dir("quobix-bench-child");
    VelkLogSetTmpPath(widen(tmp).c_str());
    int rc = 0;
    try {
        if (mode == "start-plugin") {
            plugin::load();
            plugin::starts(path, index, 1);
        } else if (mode == "start-baseline-detect") {
            baseline::starts(path, index, 1, true);
        } else if (mode == "idle-plugin") {
            plugin::load();
        } else {
            rc = 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child %s: %s\n", mode.c_str(), e.what());
        rc = 1;
    }
    remove_tree(tmp);
    return rc;
}

std::vector<int64_t> seek_targets(int count, int64_t span_ticks) {
    std::mt19937_64 rng(20240601); // fixed: every run seeks to the same places
    std::uniform_int_distribution<int64_t> pick(0, span_ticks - 1);
    std::vector<int64_t> targets;
    for (int i = 0; i < count; ++i) targets.push_back(pick(rng));
    return targets;
}

// Runs one workload unless --only leaves it out; a failure becomes the row's error.
void run(Report& report, const Options& opt, Row row, const std::function<void(Row&)>& body) {
    if (!opt.only.empty() && !opt.only.count(row.name)) return;
    std::fprintf(stderr, "running %s ...\n", row.name.c_str());
    try {
        body(row);
    } catch (const std::exception& e) {
        row.error = e.what();
    }
    report.rows.push_back(row);
}

Row make_row(const std::string& name, const std::string& label, double target) {
    Row row;
    row.name = name;
    row.label = label;
    row.target = target;
    return row;
}

Report run_all(const Options& opt) {
    Report report;
    report.pairs = opt.pairs;
    MediaStore media(opt.media_dir, opt.regenerate);
    const int div = opt.quick ? 10 : 1;
    const int pairs = opt.pairs;

    // 1 and 5: text throughput, and the time per cue at three sizes (the largest is 1 itself).
    const int sizes[] = {1000 / div, 10000 / div, 100000 / div};
    for (int n : sizes) {
        const bool largest = n == sizes[2];
        const std::string name = largest ? "text" : "text-" + std::to_string(n);
        const std::string label = (largest ? "1  text, " : "5  text, ") + std::to_string(n) + " cues";
        Row row = make_row(name, label, largest ? 1.10 : 0);
        run(report, opt, row, [&](Row& r) {
            const Media m = media.text_cues(n);
            // Small files run several times per measurement, so every measurement covers 20,000 cues or more.
            const int repeat = std::max(1, sizes[2] / 5 / n);
            measure(r, [&](bool) { return plugin::text_samples(m.path, m.sub_index); },
                    [&](bool) { return baseline::text_samples(m.path, m.sub_index); }, pairs, repeat);
        });
        if (report.find(name)) report.scaling.push_back(name);
    }
    report.scaling_target = 1.20;

    // 2: picture throughput.
    const int events = 5000 / div;
    run(report, opt, make_row("pictures", "2  pictures, " + std::to_string(events) + " PGS 1080p", 1.25),
        [&](Row& r) {
            const Media m = media.pictures(events);
            measure(r, [&](bool deep) { return plugin::picture_samples(m.path, m.sub_index, deep); },
                    [&](bool deep) { return baseline::picture_samples(m.path, m.sub_index, deep); }, pairs);
        });

    // 3: start on a large GBK .srt, no character set given; peak memory in a process of its own.
    const int64_t srt_bytes = 20LL * 1024 * 1024 / div;
    run(report, opt, make_row("start-srt", "3  start, " + std::to_string(srt_bytes >> 20) + " MiB GBK .srt", 2.0),
        [&](Row& r) {
            const Media m = media.gbk_srt(srt_bytes);
            measure(r, [&](bool) { return plugin::starts(m.path, m.sub_index, 1); },
                    [&](bool) { return baseline::starts(m.path, m.sub_index, 1, true); }, pairs);
            r.file_bytes = m.bytes;
            r.peak_target = 6;
            r.peak_plugin = child_peak("start-plugin", m.path, m.sub_index);
            r.peak_baseline = child_peak("start-baseline-detect", m.path, m.sub_index);
            r.peak_floor = child_peak("idle-plugin", m.path, m.sub_index);
        });

    // 3b: start on the hour-long Matroska, no character set given (the plug-in detects one).
    const int starts = 20;
    run(report, opt, make_row("start-mkv", "3b start, hour-long Matroska (x" + std::to_string(starts) + ")", 2.0),
        [&](Row& r) {
            const Media m = media.hour_long();
            measure(r, [&](bool) { return plugin::starts(m.path, m.sub_index, starts); },
                    [&](bool) { return baseline::starts(m.path, m.sub_index, starts, false); }, pairs);
        });

    // 4: random seeks across the hour, each followed by a fetch.
    const int seeks = 1000 / div;
    run(report, opt, make_row("seek", "4  seek, " + std::to_string(seeks) + " random targets in 1 h", 1.10),
        [&](Row& r) {
            const Media m = media.hour_long();
            const std::vector<int64_t> targets = seek_targets(seeks, 3600 * kTicksPerSecond);
            measure(r, [&](bool) { return plugin::seeks(m.path, m.sub_index, targets); },
                    [&](bool) { return baseline::seeks(m.path, m.sub_index, targets); }, pairs);
        });
    return report;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "quobix_bench: %s\nusage: quobix_bench [--json] [--pairs N] [--quick] "
                 "[--only NAME[,NAME...]] [--media-dir DIR] [--regen]\n", why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--json") opt.json = true;
        else if (arg == "--quick") opt.quick = true;
        else if (arg == "--regen") opt.regenerate = true;
        else if (arg == "--pairs") opt.pairs = std::atoi(value().c_str());
        else if (arg == "--media-dir") opt.media_dir = value();
        else if (arg == "--only") {
            std::stringstream names(value());
            for (std::string name; std::getline(names, name, ',');) opt.only.insert(name);
        } else usage(("unknown argument " + arg).c_str());
    }
    if (opt.pairs < 5) usage("--pairs must be at least 5");
    if (opt.media_dir.empty()) {
        const std::string exe = self_path();
        opt.media_dir = exe.substr(0, exe.rfind('/')) + "/../bench-media";
    }
    return opt;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3], std::atoi(argv[4]));
    const Options opt = parse(argc, argv);
    std::string tmp;
    try {
        plugin::load();
        // The plug-in's temporary copies of text files go to a directory of this run.
        tmp = make_temp_dir("quobix-bench");
        VelkLogSetTmpPath(widen(tmp).c_str());
        const Report report = run_all(opt);
        remove_tree(tmp);
        if (opt.json) print_json(report);
        else print_table(report);
        return 0;
    } catch (const std::exception& e) {
        remove_tree(tmp);
        std::fprintf(stderr, "quobix_bench: %s\n", e.what());
        return 1;
    }
}
