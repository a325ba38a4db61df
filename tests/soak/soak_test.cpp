// SPDX-License-Identifier: LGPL-2.1-or-later
// Soak: 2,000 cycles of create, start, detect all, seek, destroy over a mix of sources in one
// process. After the first 100 cycles neither resident memory nor the descriptors on files
// may grow, and the temporary directory ends as it began. Then eight threads, each with its
// own instances, run the same cycles at once (under ThreadSanitizer in its own build).
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using fixtures::Codec;
using fixtures::Container;
using qtest::Api;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kCycles = 2000;
constexpr int kSettleCycles = 100;
constexpr int kThreads = 8;
constexpr int kCyclesPerThread = kCycles / kThreads;
// Allowed growth of resident memory from cycle 100 to the end: the allocator's own slack,
// far below what one leaked sample buffer per cycle would add.
constexpr long kRssSlackKiB = 2048;

struct Source {
    std::string name;
    std::string path;
    int stream = 0;
    const wchar_t* charset = nullptr;
    int samples = 0; // found by a first, single-threaded pass
};

std::vector<fixtures::Event> TextEvents() {
    return {{500, 1500, "one <i>two</i>", {}}, {3000, 0, "three", {}}, {6000, 1000, "four\nfive", {}}};
}

std::vector<fixtures::Event> BitmapEvents() {
    const auto& c = fixtures::kSafeColours;
    return {{500, 1000, "", {{10, 10, 40, 12, c[0]}, {70, 30, 20, 8, c[1]}}},
            {3000, 1000, "", {{0, 0, 16, 16, c[2]}}},
            {6000, 1000, "", {{5, 5, 30, 10, c[3]}}}};
}

std::vector<Source> WriteSources(const qtest::ScratchDir& dir) {
    std::vector<Source> out;
    fixtures::WriteSrtFile(dir.file("utf8.srt"), TextEvents());
    out.push_back({"srt", dir.file("utf8.srt"), 0, nullptr, 0});
    fixtures::WriteGbkSrt(dir.file("gbk.srt"), 2000);
    out.push_back({"gbk srt, user set", dir.file("gbk.srt"), 0, L"GBK", 0});
    fixtures::WriteAssFile(dir.file("cues.ass"), TextEvents());
    out.push_back({"ass", dir.file("cues.ass"), 0, nullptr, 0});
    auto add = [&](const char* name, Container container, Codec codec, const std::string& layout,
                   const std::string& file) {
        fixtures::MediaSpec media;
        media.container = container;
        media.codec = codec;
        media.layout = layout;
        media.canvas_w = 160;
        media.canvas_h = 90;
        media.events = fixtures::IsBitmap(codec) ? BitmapEvents() : TextEvents();
        const auto w = fixtures::Write(media, dir.file(file));
        out.push_back({name, w.path, w.subtitle_index, nullptr, 0});
    };
    add("matroska subrip", Container::Matroska, Codec::SubRip, "vs", "subrip.mkv");
    add("matroska pgs", Container::Matroska, Codec::Pgs, "vas", "pgs.mkv");
    add("mpeg-ts dvb", Container::MpegTs, Codec::DvbSub, "vs", "dvb.ts");
    add("mp4 mov_text", Container::Mp4, Codec::MovText, "s", "movtext.mp4");
    return out;
}

// One cycle as a host runs it; returns the samples delivered before the seek, or -1 when an
// operation failed.
int Cycle(const Source& src) {
    const DemuxerApiTable& api = Api();
    const std::wstring path = qtest::Widen(src.path);
    tag_DecoderParamSetting param{};
    param.charenc = src.charset;
    DemuxHandle h = api.demuxer_create_api(path.c_str(), src.charset ? &param : nullptr);
    if (!h) return -1;
    const uint32_t id = qtest::StreamId(src.stream);
    int samples = -1;
    if (api.demuxer_add_select_stream_api(h, id, 0) == 1 && api.demuxer_start_api(h) == 1) {
        samples = 0;
        for (;;) {
            MEDIA_FRAME* frame = nullptr;
            if (api.demuxer_get_sample_api_for_mpdec(h, &frame, id) == 1) ++samples;
            uint32_t size = 0;
            int32_t r;
            while ((r = api.demuxer_detect_next_sample_api(h, nullptr, &size)) == 0) {
            }
            if (r < 0) break;
        }
        if (api.demuxer_seek_api(h, 0, 0, 0) < 0) samples = -1;
    }
    api.demuxer_destroy_api(h);
    return samples;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Soak : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
    void SetUp() override {
        sources_ = WriteSources(dir_);
        for (Source& s : sources_) {
            s.samples = Cycle(s);
            ASSERT_GT(s.samples, 0) << s.name;
        }
    }

    qtest::ScopedTmpDir tmp_;
    qtest::ScratchDir dir_;
    std::vector<Source> sources_;
};

TEST_F(Soak, CyclesDoNotGrowMemoryOrDescriptors) {
    long rss_settled = 0;
    int fds_settled = 0;
    for (int i = 1; i <= kCycles; ++i) {
        const Source& s = sources_[static_cast<size_t>(i) % sources_.size()];
        ASSERT_EQ(Cycle(s), s.samples) << s.name << " in cycle " << i;
        if (i == kSettleCycles) {
            rss_settled = ResidentKiB();
            fds_settled = qtest::FileDescriptors();
        }
    }
    const long rss_end = ResidentKiB();
    const int fds_end = qtest::FileDescriptors();
    std::printf("soak: cycle %d: %ld KiB resident, %d descriptors on files; cycle %d: %ld KiB, %d\n",
                kSettleCycles, rss_settled, fds_settled, kCycles, rss_end, fds_end);
    RecordProperty("rss_kib_at_100", std::to_string(rss_settled));
    RecordProperty("rss_kib_at_2000", std::to_string(rss_end));
    RecordProperty("fds_at_100", std::to_string(fds_settled));
    RecordProperty("fds_at_2000", std::to_string(fds_end));
    EXPECT_EQ(fds_end, fds_settled);
    // Sanitizer runtimes hold freed memory back on purpose; their own leak check covers them.
    if (!kSanitized) {
        EXPECT_LE(rss_end - rss_settled, kRssSlackKiB);
    }
    EXPECT_TRUE(tmp_.entries().empty());
}

TEST_F(Soak, EightThreadsRunTheirOwnInstancesAtOnce) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCyclesPerThread; ++i) {
                const Source& s = sources_[static_cast<size_t>(t + i) % sources_.size()];
                if (Cycle(s) != s.samples) {
                    std::fprintf(stderr, "thread %d, cycle %d: %s went wrong\n", t, i, s.name.c_str());
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(tmp_.entries().empty());
}

} // namespace
