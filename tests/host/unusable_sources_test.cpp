// SPDX-License-Identifier: LGPL-2.1-or-later
// Sources that name something other than a regular file: start refuses them with the open
// failure at once, without opening them (a FIFO would block the host's thread until someone
// writes to it). Names FFmpeg opens as URLs go on as before.
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kOpenError[] = L"[Quobix]Open input error";
constexpr wchar_t kFailed[] = L"[Quobix]Start api Failed \n";

// A socket file at path, kept while the object lives.
class SocketFile {
public:
    explicit SocketFile(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ok_ = fd_ >= 0 && path.size() < sizeof addr.sun_path &&
              bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~SocketFile() {
        if (fd_ >= 0) close(fd_);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// Start's result, its log lines and whether the instance was still waiting after the watchdog.
struct Outcome {
    int32_t start = 0;
    std::vector<std::wstring> lines;
};

Outcome StartInThread(const std::string& path, bool* hung) {
    auto run = [path] {
        qtest::LogCapture log;
        qtest::Instance inst(path);
        Outcome out;
        out.start = inst ? inst.select_and_start(0) : 0;
        out.lines = log.texts();
        return out;
    };
    std::future<Outcome> result = std::async(std::launch::async, run);
    // Generous: the check is that start does not wait on the file, not how fast it is.
    *hung = result.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    // A start blocked on a FIFO is let go: a writer that comes and goes gives it the end of
    // the file.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }
    return result.get();
}

TEST(UnusableSources, FifosSocketsAndDevicesAreRefusedWithoutWaiting) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.srt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.mkv").c_str(), 0600), 0);
    SocketFile socket_file(dir.file("socket.mkv"));
    ASSERT_TRUE(socket_file.ok());
    ASSERT_EQ(symlink("/dev/null", dir.file("device.srt").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("fifo.srt").c_str(), dir.file("link-to-fifo.ass").c_str()), 0);

    for (const char* name : {"fifo.srt", "fifo.mkv", "socket.mkv", "device.srt", "link-to-fifo.ass"}) {
        SCOPED_TRACE(name);
        bool hung = false;
        const Outcome out = StartInThread(dir.file(name), &hung);
        EXPECT_FALSE(hung) << "start waited on the file";
        EXPECT_EQ(out.start, -1);
        ASSERT_FALSE(out.lines.empty());
        EXPECT_EQ(out.lines.back(), kFailed);
        EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), kOpenError), out.lines.end());
        // Refused before the temporary copy: nothing was read into one.
        EXPECT_TRUE(tmp.entries().empty());
    }
}

// A URL is FFmpeg's to open: a file:// name of a regular file still starts.
TEST(UnusableSources, UrlsGoOnToFfmpeg) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.events = {{1000, 1500, "first", {}}};
    const auto w = fixtures::Write(media, dir.file("cues.mkv"));
    qtest::Instance inst("file://" + w.path);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst.select_and_start(w.subtitle_index), 1);
}

} // namespace
