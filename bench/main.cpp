// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix_bench: each workload run by the plug-in and by FFmpeg directly, interleaved (a warm-up
// pair that also compares what the two sides produced, then A B A B ...), medians reported.
//
//   quobix_bench [--json] [--pairs N] [--quick] [--only NAME[,NAME...]] [--media-dir DIR] [--regen]
//                [--side plugin|baseline]
//
// --side runs one side alone (under perf, say); its table has no meaningful ratios.
//
// Peak memory is measured in a child process that runs one workload alone: this executable again,
// as  quobix_bench --child MODE PATH INDEX.
#include "common.h"
#include "media.h"
#include "report.h"
#include "sides.h"

#include "Host/Velk_Log/VelkLogHost.h"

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
    std::string side; // --side plugin|baseline: only that side runs (for profiling), no figures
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

std::string g_only_side; // set by --side

// One workload of a group measured together.
struct Entry {
    Row* row;
    Side plugin_side, baseline_side;
    int repeat = 1;
};

// Measures the entries round-robin: a warm-up pair each (which also compares what the two sides
// produce), then pair after pair, every entry once per round, so that a change in the machine's
// load falls on all of them alike.
void measure_group(std::vector<Entry>& entries, int pairs) {
    if (!g_only_side.empty()) {
        // Profiling: one side alone, as often as a measurement would run it.
        for (Entry& e : entries) {
            const Side& side = g_only_side == "plugin" ? e.plugin_side : e.baseline_side;
            std::vector<double> times;
            for (int i = 0; i <= pairs; ++i) times.push_back(repeated(side, false, e.repeat).seconds);
            (g_only_side == "plugin" ? e.row->plugin_s : e.row->baseline_s) = median(times);
        }
        return;
    }
    for (Entry& e : entries) {
        const Outcome a0 = e.plugin_side(true);
        const Outcome b0 = e.baseline_side(true);
        e.row->same_output = a0.digest == b0.digest && a0.items == b0.items;
    }
    std::vector<std::vector<double>> as(entries.size()), bs(entries.size()), ratios(entries.size());
    for (int i = 0; i < pairs; ++i) {
        for (size_t k = 0; k < entries.size(); ++k) {
            Entry& e = entries[k];
            const Outcome a = repeated(e.plugin_side, false, e.repeat);
            const Outcome b = repeated(e.baseline_side, false, e.repeat);
            as[k].push_back(a.seconds);
            bs[k].push_back(b.seconds);
            ratios[k].push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
            e.row->items = a.items;
        }
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        entries[k].row->plugin_s = median(as[k]);
        entries[k].row->baseline_s = median(bs[k]);
        entries[k].row->ratio = median(ratios[k]);
    }
}

void measure(Row& row, const Side& plugin_side, const Side& baseline_side, int pairs) {
    std::vector<Entry> one = {{&row, plugin_side, baseline_side, 1}};
    measure_group(one, pairs);
}

std::string self_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw std::runtime_error("cannot find this executable");
    buf[n] = '\0';
    return buf;
}

// Peak resident set of `quobix_bench --child mode path index`, in bytes; -1 when it failed.
// The child reports its own VmHWM: the rusage of a forked child would also count the pages of
// this (larger) process that the fork copied before the exec.
int64_t child_peak(const std::string& mode, const std::string& path, int index) {
    const std::string exe = self_path();
    const std::string idx = std::to_string(index);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const char* argv[] = {exe.c_str(), "--child", mode.c_str(), path.c_str(), idx.c_str(), nullptr};
        execv(exe.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    std::string reply;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return reply.empty() ? -1 : std::atoll(reply.c_str());
}

// VmHWM of this process, in bytes.
int64_t own_peak() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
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
        } else if (mode != "idle") {
            rc = 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child %s: %s\n", mode.c_str(), e.what());
        rc = 1;
    }
    remove_tree(tmp);
    if (rc == 0) std::printf("%lld\n", static_cast<long long>(own_peak()));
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

Row make_row(const std::string& name, const std::string& label, double target, bool comparable = true) {
    Row row;
    row.name = name;
    row.label = label;
    row.target = target;
    row.comparable = comparable;
    return row;
}

Report run_all(const Options& opt) {
    Report report;
    report.pairs = opt.pairs;
    MediaStore media(opt.media_dir, opt.regenerate);
    const int div = opt.quick ? 10 : 1;
    const int pairs = opt.pairs;

    // 1 and 5: text throughput, and the time per cue at three sizes (the largest is 1 itself),
    // measured round-robin. Small files run several times per measurement, so that every
    // measurement covers 20,000 cues or more.
    const int sizes[] = {1000 / div, 10000 / div, 100000 / div};
    std::vector<Row> text_rows;
    std::vector<Media> text_media;
    for (int n : sizes) {
        const bool largest = n == sizes[2];
        const std::string name = largest ? "text" : "text-" + std::to_string(n);
        if (!opt.only.empty() && !opt.only.count(name)) continue;
        text_rows.push_back(make_row(name, (largest ? "1  text, " : "5  text, ") + std::to_string(n) + " cues",
                                     largest ? 1.10 : 0));
    }
    if (!text_rows.empty()) {
        std::fprintf(stderr, "running text throughput ...\n");
        try {
            std::vector<Entry> entries;
            for (Row& row : text_rows) {
                const int n = row.name == "text" ? sizes[2] : std::atoi(row.name.c_str() + 5);
                text_media.push_back(media.text_cues(n));
            }
            for (size_t k = 0; k < text_rows.size(); ++k) {
                const Media& m = text_media[k];
                const int n = text_rows[k].name == "text" ? sizes[2] : std::atoi(text_rows[k].name.c_str() + 5);
                entries.push_back({&text_rows[k], [&m](bool) { return plugin::text_samples(m.path, m.sub_index); },
                                   [&m](bool) { return baseline::text_samples(m.path, m.sub_index); },
                                   std::max(1, sizes[2] / 5 / n)});
            }
            measure_group(entries, pairs);
        } catch (const std::exception& e) {
            for (Row& row : text_rows) row.error = e.what();
        }
        for (Row& row : text_rows) {
            report.rows.push_back(row);
            report.scaling.push_back(row.name);
        }
    }
    report.scaling_target = 1.20;

    // 1b: text throughput beside video and audio, both of which the plug-in does not serve.
    const int av_cues = 10000 / div;
    run(report, opt,
        make_row("text-av", "1b text, " + std::to_string(av_cues) + " cues beside video+audio", 1.10),
        [&](Row& r) {
            const Media m = media.text_cues_beside_av(av_cues);
            measure(r, [&](bool) { return plugin::text_samples(m.path, m.sub_index); },
                    [&](bool) { return baseline::text_samples(m.path, m.sub_index); }, pairs);
        });

    // 2: picture throughput.
    const int events = 5000 / div;
    run(report, opt, make_row("pictures", "2  pictures, " + std::to_string(events) + " PGS 1080p", 1.10),
        [&](Row& r) {
            const Media m = media.pictures(events);
            measure(r, [&](bool deep) { return plugin::picture_samples(m.path, m.sub_index, deep); },
                    [&](bool deep) { return baseline::picture_samples(m.path, m.sub_index, deep); }, pairs);
        });

    // 3: start on a large GBK .srt, no character set given; peak memory in a process of its own.
    const int64_t srt_bytes = 20LL * 1024 * 1024 / div;
    run(report, opt, make_row("start-srt", "3  start, " + std::to_string(srt_bytes >> 20) + " MiB GBK .srt", 1.50),
        [&](Row& r) {
            const Media m = media.gbk_srt(srt_bytes);
            measure(r, [&](bool) { return plugin::starts(m.path, m.sub_index, 1); },
                    [&](bool) { return baseline::starts(m.path, m.sub_index, 1, true); }, pairs);
            r.file_bytes = m.bytes;
            r.peak_target = 1;
            r.peak_plugin = child_peak("start-plugin", m.path, m.sub_index);
            r.peak_baseline = child_peak("start-baseline-detect", m.path, m.sub_index);
            r.floor_plugin = child_peak("idle-plugin", m.path, m.sub_index);
            r.floor_baseline = child_peak("idle", m.path, m.sub_index);
        });

    // 3c: the same start on a MicroDVD file in WINDOWS-1251, known by its content (against FFmpeg
    // opening it with the set detected over the whole file); the target is 3's.
    run(report, opt,
        make_row("start-microdvd", "3c start, " + std::to_string(srt_bytes >> 20) + " MiB CP1251 MicroDVD", 1.50),
        [&](Row& r) {
            const Media m = media.cp1251_microdvd(srt_bytes);
            measure(r, [&](bool) { return plugin::starts(m.path, m.sub_index, 1); },
                    [&](bool) { return baseline::starts(m.path, m.sub_index, 1, true); }, pairs);
            r.file_bytes = m.bytes;
        });

    // 3b: start on the hour-long Matroska, no character set given (the plug-in detects one).
    const int starts = 20;
    run(report, opt, make_row("start-mkv", "3b start, hour-long Matroska (x" + std::to_string(starts) + ")", 1.30),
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

    // 4b: the same seeks in the same hour written without Cues: FFmpeg indexes what it reads.
    run(report, opt,
        make_row("seek-no-cues", "4b seek, " + std::to_string(seeks) + " targets, 1 h without Cues", 1.10),
        [&](Row& r) {
            const Media m = media.hour_long_no_cues();
            const std::vector<int64_t> targets = seek_targets(seeks, 3600 * kTicksPerSecond);
            measure(r, [&](bool) { return plugin::seeks(m.path, m.sub_index, targets); },
                    [&](bool) { return baseline::seeks(m.path, m.sub_index, targets); }, pairs);
        });

    // 6: start on a TTML document against the same cues as SubRip (both the plug-in's).
    const int ttml_cues = 10000 / div;
    run(report, opt,
        make_row("start-ttml", "6  start, " + std::to_string(ttml_cues) + "-cue TTML vs SubRip", 1.30),
        [&](Row& r) {
            const Media ttml = media.ttml_cues(ttml_cues);
            const Media srt = media.srt_cues(ttml_cues);
            measure(r, [&](bool) { return plugin::starts(ttml.path, ttml.sub_index, 1); },
                    [&](bool) { return plugin::starts(srt.path, srt.sub_index, 1); }, pairs);
        });

    // 6f: start on an EBU-STL file against the same subtitles as SubRip (both the plug-in's).
    run(report, opt,
        make_row("start-ebu-stl", "6f start, " + std::to_string(ttml_cues) + "-cue EBU-STL vs SubRip", 2.0),
        [&](Row& r) {
            const Media stl = media.ebu_stl_cues(ttml_cues);
            const Media srt = media.ebu_stl_srt_cues(ttml_cues);
            measure(r, [&](bool) { return plugin::starts(stl.path, stl.sub_index, 1); },
                    [&](bool) { return plugin::starts(srt.path, srt.sub_index, 1); }, pairs);
        });

    // 6b-6e: every sample of a fragmented MP4 text track, against FFmpeg demuxing its packets
    // alone (which decodes nothing, so the outputs cannot agree), and against a host doing the
    // same job with FFmpeg and libxml2 directly (6d, 6e).
    const struct {
        const char* name;
        const char* label;
        const char* against;
        Media (MediaStore::*make)(int);
        Outcome (*baseline_side)(const std::string&, int);
        bool comparable;
    } tracks[] = {
        {"read-stpp", "6b read stpp, ", "demuxing alone", &MediaStore::stpp_track, baseline::packets, false},
        {"read-wvtt", "6c read wvtt, ", "demuxing alone", &MediaStore::wvtt_track, baseline::packets, false},
        {"read-stpp-decoded", "6d read stpp, ", "libxml2 + SubRip decoder", &MediaStore::stpp_track,
         baseline::stpp_decoded, true},
        {"read-wvtt-decoded", "6e read wvtt, ", "WebVTT decoder", &MediaStore::wvtt_track, baseline::wvtt_decoded, true},
    };
    for (const auto& track : tracks) {
        const std::string label = track.label + std::to_string(ttml_cues) + " cues vs " + track.against;
        run(report, opt, make_row(track.name, label, 1.30, track.comparable), [&](Row& r) {
            const Media m = (media.*track.make)(ttml_cues);
            measure(r, [&](bool) { return plugin::text_samples(m.path, m.sub_index); },
                    [&](bool) { return track.baseline_side(m.path, m.sub_index); }, pairs);
        });
    }

    // 7: captions inside an hour of H.264, against FFmpeg reading the video packets alone (the
    // target), and against decoding the video for its side data (what players do; a ratio only).
    const int minutes = 60 / div;
    for (const bool mp4 : {false, true}) {
        const std::string form = mp4 ? "mp4" : "ts";
        const std::string what = std::to_string(minutes) + " min captioned H.264 in " + (mp4 ? "MP4" : "MPEG-TS");
        run(report, opt, make_row("captions-" + form, "7  captions, " + what + " vs packet reading", 1.30, false), [&](Row& r) {
            const Media m = media.captioned_video(minutes, mp4);
            measure(r, [&](bool) { return plugin::text_samples(m.path, m.sub_index); },
                    [&](bool) { return baseline::packets(m.path, m.sub_index); }, pairs);
        });
        run(report, opt, make_row("captions-" + form + "-decode", "7b captions, " + what + " vs video decoding", 0, false),
            [&](Row& r) {
                const Media m = media.captioned_video(minutes, mp4);
                measure(r, [&](bool) { return plugin::text_samples(m.path, m.sub_index); },
                        [&](bool) { return baseline::video_decoded_captions(m.path, m.sub_index); }, pairs);
            });
    }
    // 7c: a CEA-708 service of the same hour, our decoder behind the same extraction.
    const std::string what_708 = std::to_string(minutes) + " min captioned H.264 in MPEG-TS";
    run(report, opt, make_row("captions-708-ts", "7c 708 service 1, " + what_708 + " vs packet reading", 1.30, false), [&](Row& r) {
        const Media m = media.captioned_708_video(minutes);
        constexpr int kService1 = 1 + 3; // after the file's one stream, CC2, CC3 and CC4
        measure(r, [&](bool) { return plugin::text_samples(m.path, kService1); },
                [&](bool) { return baseline::packets(m.path, m.sub_index); }, pairs);
    });
    return report;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "quobix_bench: %s\nusage: quobix_bench [--json] [--pairs N] [--quick] "
                 "[--only NAME[,NAME...]] [--media-dir DIR] [--regen] [--side plugin|baseline]\n", why);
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
        else if (arg == "--side") opt.side = value();
        else if (arg == "--only") {
            std::stringstream names(value());
            for (std::string name; std::getline(names, name, ',');) opt.only.insert(name);
        } else usage(("unknown argument " + arg).c_str());
    }
    if (opt.pairs < 5) usage("--pairs must be at least 5");
    if (!opt.side.empty() && opt.side != "plugin" && opt.side != "baseline") usage("--side is plugin or baseline");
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
    g_only_side = opt.side;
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
