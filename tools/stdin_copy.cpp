// SPDX-License-Identifier: LGPL-2.1-or-later
#include "stdin_copy.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace dump {
namespace {

// What a signal handler removes: fixed buffers, set before the handlers are installed.
char g_dir[4096];
char g_file[4096];

void remove_copy() {
    if (g_file[0]) unlink(g_file);
    if (g_dir[0]) rmdir(g_dir);
    g_file[0] = g_dir[0] = '\0';
}

void on_signal(int sig) {
    remove_copy();
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// How much of the input the probe looks at.
constexpr size_t kHeadBytes = 65536;

// The extension of the format FFmpeg takes the input's first bytes for ("srt", "ass", "vtt", "mkv",
// ...); "ttml" for an XML document with a tt element, which FFmpeg does not read; "" otherwise.
std::string extension_for(const std::vector<unsigned char>& data) {
    const size_t size = std::min<size_t>(data.size(), kHeadBytes);
    std::vector<unsigned char> padded(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    padded.resize(size + AVPROBE_PADDING_SIZE, 0);
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = padded.data();
    pd.buf_size = static_cast<int>(size);
    if (const AVInputFormat* f = av_probe_input_format(&pd, 1); f && f->extensions) {
        const std::string list = f->extensions;
        return list.substr(0, list.find(','));
    }
    const std::string text(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(size));
    return text.find("<tt") != std::string::npos ? "ttml" : "";
}

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

// The copy's paths are the signal handler's too (set as soon as the folder is made).
StdinCopy::~StdinCopy() { remove_copy(); }

bool StdinCopy::make(std::string* error) {
    if (isatty(STDIN_FILENO)) {
        *error = "- reads a subtitle file from standard input, which is a terminal here";
        return false;
    }
    // The whole input first: its first bytes name the file, and an empty one is refused.
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    if (data.empty()) {
        *error = "standard input is empty: - reads a subtitle file from it";
        return false;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quobix-dump-XXXXXX";
    if (templ.size() + 32 >= sizeof g_file || !mkdtemp(templ.data())) {
        *error = "cannot make a temporary folder for standard input in " + std::string(tmp && *tmp ? tmp : "/tmp") +
                 ": " + std::strerror(errno);
        return false;
    }
    const std::string& dir = templ;
    const std::string ext = extension_for(data);
    const std::string file = dir + "/stdin" + (ext.empty() ? "" : "." + ext);
    std::strcpy(g_dir, dir.c_str());
    std::strcpy(g_file, file.c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, on_signal);

    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot store standard input in " + file + ": " + std::strerror(errno);
        return false;
    }
    path_ = file;
    const bool written = write_all(fd, data.data(), data.size());
    const int saved = errno;
    if (close(fd) != 0 || !written) {
        *error = "cannot store standard input in " + file + ": " + std::strerror(written ? errno : saved);
        return false;
    }
    return true;
}

}  // namespace dump
