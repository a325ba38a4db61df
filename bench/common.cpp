// SPDX-License-Identifier: LGPL-2.1-or-later
#include "common.h"

#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {
namespace {

// Folds a run's output into a running hash and supplies the timing, path and temporary directory
// helpers around it. The digest depends on the order of the add calls, so two runs match only if
// they add the same values in the same sequence. remove_tree has nftw pass entries to
// remove_entry, whose non-zero result stops the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

} // namespace

void Digest::add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash_ ^= p[i];
        hash_ *= 1099511628211ull;
    }
}

void add_picture(Digest& digest, const PictureView& picture, bool deep) {
    digest.add(picture.width);
    digest.add(picture.height);
    if (!deep) return;
    // Chroma sizes round up: a 5x3 picture has 3x2 chroma planes.
    const int cw = (picture.width + 1) / 2;
    const int ch = (picture.height + 1) / 2;
    const int widths[4] = {picture.width, cw, cw, picture.width};
    const int heights[4] = {picture.height, ch, ch, picture.height};
    for (int p = 0; p < 4; ++p) {
        for (int row = 0; row < heights[p]; ++row) {
            // Hashes the visible width of a row, not its padding, so differing line sizes do not
            // change the digest.
            digest.add(picture.planes[p] + static_cast<size_t>(row) * picture.linesize[p],
                       static_cast<size_t>(widths[p]));
        }
    }
}

double now_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For 1, 2, 3, 10 this gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::wstring widen(const std::string& utf8) {
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i++]);
        uint32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
        else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
        // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. A
        // sequence cut off by the end of the string stops early.
        for (; extra > 0 && i < utf8.size(); --extra, ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string make_temp_dir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so templ then holds the real name.
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a directory like " + templ);
    return templ;
}

void remove_tree(const std::string& path) {
    // FTW_DEPTH visits contents before their directory, which must be empty to be removed;
    // FTW_PHYS keeps links from being followed.
    if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

int64_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

} // namespace bench
