// SPDX-License-Identifier: LGPL-2.1-or-later
// What both sides of the benchmark share: the outcome of one measured run, a digest of what a
// run produced (so the two sides can be shown to produce the same result), and small helpers.
#ifndef QUOBIX_BENCH_COMMON_H
#define QUOBIX_BENCH_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int64_t kTicksPerSecond = 10000000; // 100-ns ticks, the host's unit

// FNV-1a over everything a run hands out: times, text bytes, and picture planes when asked.
class Digest {
public:
    void add(const void* data, size_t size);
    void add(int64_t value) { add(&value, sizeof value); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;
};

// One run of one side of a workload.
struct Outcome {
    double seconds = 0;   // the measured part only
    uint64_t digest = 0;  // what the run produced
    int64_t items = 0;    // samples, seeks or starts done in the measured part
    std::string error;    // empty on success
};

// A picture sample as both sides describe it: four planes, YUVA 4:2:0, full-size alpha.
struct PictureView {
    int width, height;
    const uint8_t* planes[4];
    int linesize[4];
};
// Adds the picture's size and, when deep, every byte of its planes.
void add_picture(Digest& digest, const PictureView& picture, bool deep);

double now_seconds();

double median(std::vector<double> values);

// UTF-8 to a wide (UTF-32) string, for paths handed to the plug-in.
std::wstring widen(const std::string& utf8);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents by remove_tree.
std::string make_temp_dir(const char* prefix);
void remove_tree(const std::string& path);

int64_t file_size(const std::string& path);

} // namespace bench

#endif
