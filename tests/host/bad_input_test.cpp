// SPDX-License-Identifier: LGPL-2.1-or-later
// What the world sends: missing, empty, garbage and cut files, hostile names and paths, huge
// cues and pictures, untimed packets, an unusable temporary directory and a planted link.
// Every case states its outcome; afterwards the instance is gone, no descriptor on a file is
// left open and the temporary directory is as it was. Leaks and memory errors are the
// sanitizer run's to catch (scripts/test).
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include "Host/Velk_Log/VelkLogHost.h"
#include "record.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;
using fixtures::Rect;
using qtest::Api;

namespace {

constexpr wchar_t kFailed[] = L"[Quobix]Start api Failed \n";
constexpr wchar_t kOpenError[] = L"[Quobix]Open input error";
constexpr wchar_t kPathRefused[] = L"[Quobix]demuxer_create_api path too long, refused \n";

std::string Garbage(size_t bytes, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(bytes, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

fixtures::MediaSpec SubRip(std::vector<fixtures::Event> events, const std::string& layout = "vs") {
    fixtures::MediaSpec media;
    media.layout = layout;
    media.events = std::move(events);
    return media;
}

fixtures::MediaSpec OnePgsEvent(std::vector<Rect> rects, int canvas_w, int canvas_h) {
    fixtures::MediaSpec media;
    media.codec = Codec::Pgs;
    media.layout = "vs";
    media.canvas_w = canvas_w;
    media.canvas_h = canvas_h;
    media.events.push_back({1000, 2000, "", std::move(rects)});
    return media;
}

const std::vector<fixtures::Event> kCues = {{1000, 1500, "first", {}}, {4000, 1500, "second", {}}};

// Every case runs in a private temporary directory and scratch directory; whatever happens,
// the descriptors and the temporary directory must end as they began.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override { fds_ = qtest::FileDescriptors(); }
    void TearDown() override {
        EXPECT_EQ(qtest::FileDescriptors(), fds_) << "a descriptor on a file was left open";
        EXPECT_EQ(tmp_.entries(), kept_) << "the temporary directory changed";
    }
    // Entries the test put into the temporary directory itself and expects to stay.
    void Keep(std::vector<std::string> names) { kept_ = std::move(names); }

    qtest::ScopedTmpDir tmp_;
    qtest::ScratchDir dir_;

private:
    int fds_ = 0;
    std::vector<std::string> kept_;
};

// Start on path must fail: -1, the expected line (as logged) somewhere, "Start api Failed" last.
void ExpectStartFails(const std::string& path, int stream, const wchar_t* charset,
                      const std::wstring& line) {
    qtest::Instance inst(path, charset);
    ASSERT_TRUE(inst);
    qtest::LogCapture log;
    EXPECT_EQ(inst.select_and_start(stream), -1);
    const auto texts = log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), kFailed) << log.dump();
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << log.dump();
    // Refused deliveries after a failed start, and a destroy that copes with what start left.
    MEDIA_FRAME* frame = nullptr;
    EXPECT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &frame, inst.stream_id()), -1);
    EXPECT_EQ(frame, nullptr);
}

TEST_F(BadInput, SourcesThatCannotBeOpenedFailStart) {
    mkdir(dir_.file("folder.mkv").c_str(), 0700);
    mkdir(dir_.file("folder.srt").c_str(), 0700);
    qtest::WriteFile(dir_.file("empty.srt"), "");
    qtest::WriteFile(dir_.file("garbage.srt"), Garbage(8192, 1));
    qtest::WriteFile(dir_.file("garbage.mkv"), Garbage(8192, 2));
    const auto no_events = fixtures::Write(SubRip({}), dir_.file("no-events.mkv"));
    const auto cues = fixtures::Write(SubRip(kCues), dir_.file("cues.mkv"));
    fixtures::WriteSrtFile(dir_.file("cues.srt"), kCues);

    struct Row {
        const char* name;
        std::string path;
        int stream;
        const wchar_t* charset;
        std::wstring line;
    };
    const Row rows[] = {
        {"missing .mkv", dir_.file("missing.mkv"), 0, nullptr, kOpenError},
        {"missing .srt", dir_.file("missing.srt"), 0, nullptr, kOpenError},
        {"directory named .mkv", dir_.file("folder.mkv"), 0, nullptr, kOpenError},
        {"directory named .srt", dir_.file("folder.srt"), 0, nullptr, kOpenError},
        {"empty .srt", dir_.file("empty.srt"), 0, nullptr, kOpenError},
        {"garbage named .srt", dir_.file("garbage.srt"), 0, nullptr, kOpenError},
        {"garbage named .mkv", dir_.file("garbage.mkv"), 0, nullptr, kOpenError},
        {"subtitle stream without events", no_events.path, no_events.subtitle_index, nullptr,
         L"[Quobix]Start demuxer_detect_next_sample_api Failed \n"},
        // The copy stays empty, and FFmpeg finds nothing to open in it.
        {"set iconv does not know, .srt", dir_.file("cues.srt"), 0, L"no-such-set",
         L"ConvertTextEncodingToUTF8 open conv Failed \n"},
        // FFmpeg would meet the set only when recoding the first packet, and abort there:
        // start refuses it first.
        {"set iconv does not know, .mkv", cues.path, cues.subtitle_index, L"no-such-set",
         L"[Quobix]Start api charenc unknown to iconv :no-such-set \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectStartFails(row.path, row.stream, row.charset, row.line);
    }
}

// Paths are refused at creation when the record or the UTF-8 encoder would have to cut them:
// a cut path names another file.
TEST_F(BadInput, PathsThatDoNotFitAreRefusedAtCreation) {
    const std::wstring long_ascii = qtest::Widen(dir_.path() + "/") + std::wstring(1100, L'a') + L".srt";
    // Under 1024 characters, but three UTF-8 bytes each: over the encoder's 2047 bytes.
    const std::wstring long_utf8 = qtest::Widen(dir_.path() + "/") + std::wstring(700, L'\x5b57') + L".srt";
    for (const std::wstring& path : {long_ascii, long_utf8}) {
        SCOPED_TRACE(qtest::Narrow(path.substr(path.size() - 8)));
        qtest::LogCapture log;
        EXPECT_EQ(Api().demuxer_create_api(path.c_str(), nullptr), nullptr);
        EXPECT_EQ(log.count(kPathRefused), 1) << log.dump();
    }
}

// Shell and path characters and non-ASCII text in a name are just bytes of a path.
TEST_F(BadInput, HostileAndNonAsciiNamesOpenTheirOwnFile) {
    const std::string shell_dir = dir_.file("x; rm -rf ");
    const std::string unicode_dir = dir_.file("字幕 ünïcödé");
    mkdir(shell_dir.c_str(), 0700);
    mkdir(unicode_dir.c_str(), 0700);
    mkdir(dir_.file("sub").c_str(), 0700);
    const std::string canary = dir_.file("canary");
    qtest::WriteFile(canary, "still here");
    fixtures::WriteSrtFile(shell_dir + "/$(touch pwned) `id` 'q' \"d\" *.srt", kCues);
    fixtures::WriteSrtFile(unicode_dir + "/日本語 — ñ.srt", kCues);
    const auto mkv = fixtures::Write(SubRip(kCues), unicode_dir + "/видео.mkv");

    struct Row {
        const char* name;
        std::string path;
        int stream;
    };
    const Row rows[] = {
        {"../x; rm -rf /", dir_.path() + "/sub/../x; rm -rf /$(touch pwned) `id` 'q' \"d\" *.srt", 0},
        {"non-ASCII .srt", unicode_dir + "/日本語 — ñ.srt", 0},
        {"non-ASCII .mkv", mkv.path, mkv.subtitle_index},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qtest::Instance inst(row.path);
        ASSERT_TRUE(inst);
        ASSERT_EQ(inst.select_and_start(row.stream), 1);
        const auto samples = qtest::ReadAll(inst);
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[0].text, "first\\n");
        EXPECT_EQ(samples[1].text, "second\\n");
    }
    EXPECT_EQ(qtest::ReadFile(canary), "still here");
    struct stat st;
    EXPECT_NE(stat(dir_.file("pwned").c_str(), &st), 0);
    EXPECT_NE(stat("pwned", &st), 0);
}

// A cut Matroska either fails to start with its line or gives the cues before the cut, and
// then ends like any stream.
TEST_F(BadInput, TruncatedMatroskaFailsOrEndsEarly) {
    const fixtures::MediaSpec media = fixtures::SubRipCues(40, 1000, 500, true);
    const auto whole = fixtures::Write(media, dir_.file("whole.mkv"));
    struct stat st;
    ASSERT_EQ(stat(whole.path.c_str(), &st), 0);
    const int64_t size = st.st_size;
    struct Row {
        const char* name;
        int64_t bytes;
        bool starts;
    };
    const Row rows[] = {
        {"nothing", 0, false},
        {"inside the EBML header", 16, false},
        {"inside the segment info", 200, false},
        {"a quarter", size / 4, true},
        {"half", size / 2, true},
        {"all but one byte", size - 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_.file("cut-" + std::to_string(row.bytes) + ".mkv");
        fixtures::WriteTruncated(media, path, row.bytes);
        qtest::Instance inst(path);
        qtest::LogCapture log;
        const int32_t r = inst.select_and_start(whole.subtitle_index);
        if (!row.starts) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(log.texts().back(), kFailed) << log.dump();
            continue;
        }
        ASSERT_EQ(r, 1) << log.dump();
        const auto samples = qtest::ReadAll(inst, 1000);
        EXPECT_GE(samples.size(), 1u);
        EXPECT_LE(samples.size(), whole.events.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].text, "Cue " + std::to_string(i + 1) + "\\n");
        }
        EXPECT_EQ(log.count(L"[Quobix]Read frame eof ,errnum = %d \n"), 1) << log.dump();
    }
}

// A 10 MB cue, muxed and as a stand-alone file: one sample that holds all of it.
TEST_F(BadInput, TenMegabyteCueIsDeliveredWhole) {
    constexpr size_t kBytes = 10u << 20;
    std::string text;
    text.reserve(kBytes);
    while (text.size() < kBytes) text += static_cast<char>('a' + text.size() % 26);
    const auto mkv = fixtures::Write(SubRip({{1000, 2000, text, {}}}), dir_.file("big.mkv"));
    fixtures::WriteSrtFile(dir_.file("big.srt"), {{1000, 2000, text, {}}});
    struct Row {
        const char* name;
        std::string path;
        int stream;
    };
    ASSERT_NE(mkv.subtitle_index, 0);
    for (const Row& row : {Row{"matroska", mkv.path, mkv.subtitle_index}, Row{"srt", dir_.file("big.srt"), 0}}) {
        SCOPED_TRACE(row.name);
        qtest::Instance inst(row.path);
        ASSERT_EQ(inst.select_and_start(row.stream), 1);
        MEDIA_FRAME* own = nullptr;
        ASSERT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &own, inst.stream_id()), 1);
        ASSERT_EQ(own->kind, kSampleKindText);
        std::string got(reinterpret_cast<const char*>(own->data[0]), static_cast<size_t>(own->text_size));
        if (row.stream == 0) {
            // FFmpeg's SubRip file reader takes lines of at most 4095 bytes: it breaks longer
            // ones, and the decoder marks each break with \N.
            for (size_t at; (at = got.find("\\N")) != std::string::npos;) got.erase(at, 2);
        }
        EXPECT_EQ(got.size(), kBytes + 2);
        EXPECT_TRUE(got == text + "\\n");
        // The copying delivery, into a buffer of exactly text_size bytes.
        std::vector<uint8_t> host(static_cast<size_t>(own->text_size));
        MEDIA_FRAME copy{};
        copy.data[0] = host.data();
        ASSERT_EQ(Api().demuxer_get_sample_api(inst.handle(), &copy, inst.stream_id()), 1);
        EXPECT_EQ(copy.text_size, own->text_size);
        uint32_t size = 0;
        EXPECT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), -1);
    }
}

// Bitmaps at the extremes: 1x1, 8192x8192, an event of 10,000 rectangles, and rectangles
// that overlap (the later one wins, as painted).
TEST_F(BadInput, ExtremeAndOverlappingBitmapsCompose) {
    const auto& c = fixtures::kSafeColours;
    std::vector<Rect> many;
    for (int i = 0; i < 10000; ++i) many.push_back({(i % 200) * 9, (i / 200) * 9, 8, 8, c[i % 4]});
    struct Row {
        const char* name;
        fixtures::MediaSpec media;
        int width, height;
        std::function<void(const qtest::Sample&)> check;
    };
    const Row rows[] = {
        {"1x1", OnePgsEvent({{0, 0, 1, 1, c[1]}}, 1, 1), 1, 1,
         [](const qtest::Sample& s) { EXPECT_EQ(s.A(0, 0), 255); }},
        {"8192x8192", OnePgsEvent({{0, 0, 8192, 8192, c[1]}}, 8192, 8192), 8192, 8192,
         [](const qtest::Sample& s) {
             EXPECT_EQ(s.A(0, 0), 255);
             EXPECT_EQ(s.A(8191, 8191), 255);
             EXPECT_EQ(s.Y(8191, 8191), s.Y(0, 0));
         }},
        // 200 columns by 50 rows of 8x8 squares, 9 pixels apart.
        {"10,000 rectangles", OnePgsEvent(many, 1920, 1080), 199 * 9 + 8, 49 * 9 + 8,
         [](const qtest::Sample& s) {
             EXPECT_EQ(s.A(0, 0), 255);
             EXPECT_EQ(s.A(8, 8), 0); // the gap between squares
             EXPECT_EQ(s.A(199 * 9 + 7, 49 * 9 + 7), 255);
         }},
        // White (100,100 200x100), then red (200,150 200x100), then blue (150,120 100x100).
        {"overlapping", OnePgsEvent({{100, 100, 200, 100, c[0]}, {200, 150, 200, 100, c[1]},
                                     {150, 120, 100, 100, c[3]}}, 720, 576),
         300, 150,
         [](const qtest::Sample& s) {
             const uint8_t blue_all_three = s.Y(220 - 100, 170 - 100);
             const uint8_t blue_over_red = s.Y(240 - 100, 210 - 100);
             const uint8_t red_alone = s.Y(350 - 100, 200 - 100);
             const uint8_t white_alone = s.Y(120 - 100, 110 - 100);
             EXPECT_EQ(blue_all_three, blue_over_red);
             EXPECT_NE(blue_all_three, red_alone);
             EXPECT_NE(blue_all_three, white_alone);
             EXPECT_NE(red_alone, white_alone);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto w = fixtures::Write(row.media, dir_.file("bitmap.mkv"));
        qtest::Instance inst(w.path);
        ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
        const qtest::Sample s = qtest::Fetch(inst.handle(), inst.stream_id());
        ASSERT_EQ(s.kind, kSampleKindPicture);
        ASSERT_EQ(s.width, row.width);
        ASSERT_EQ(s.height, row.height);
        row.check(s);
    }
}

// DVB places regions anywhere up to 65535 pixels, whatever the display: two tiny regions far
// apart would make a composite of hundreds of megabytes. Such an event is refused like an empty
// box (start skips it), and the next one arrives.
TEST_F(BadInput, RegionsFarApartAreRefusedNotAllocated) {
    const auto& c = fixtures::kSafeColours;
    fixtures::MediaSpec media;
    media.codec = Codec::DvbSub;
    media.events = {{1000, 500, "", {{0, 0, 2, 2, c[1]}, {11000, 11000, 2, 2, c[2]}}},
                    {3000, 500, "", {{10, 10, 4, 4, c[1]}}}};
    const auto w = fixtures::Write(media, dir_.file("far.mkv"));
    qtest::LogCapture log;
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    EXPECT_TRUE(log.has(L"[Quobix]Start api skipped an empty picture \n")) << log.dump();
    const auto samples = qtest::ReadAll(inst);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].start, 3000 * qtest::kTicksPerMs);
    EXPECT_EQ(samples[0].width, 4);
    EXPECT_LT(static_cast<demux_plugin_s*>(inst.handle())->sample_buf_size, 1 << 20);
}

// Subtitle packets without pts or dts: every event still comes out, and the stream ends.
TEST_F(BadInput, PacketsWithoutTimestampsStillGiveEverySample) {
    fixtures::MediaSpec media = fixtures::DvbTransportStream();
    media.no_timestamps = true;
    const auto w = fixtures::Write(media, dir_.file("untimed.ts"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    int empty = 0;
    const auto samples = qtest::ReadAll(inst, 1000, &empty);
    EXPECT_EQ(samples.size() + static_cast<size_t>(empty), w.events.size());
    for (const auto& s : samples) EXPECT_EQ(s.kind, kSampleKindPicture);
    MEDIA_FRAME* frame = nullptr;
    EXPECT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &frame, inst.stream_id()), -1);
}

// No copy can be made: the temporary directory lies under a regular file (which stops root
// as well), or, for other users, is closed to writing. Start fails on the missing copy.
TEST_F(BadInput, UnwritableTemporaryDirectoryFailsStart) {
    fixtures::WriteSrtFile(dir_.file("cues.srt"), kCues);
    qtest::WriteFile(dir_.file("plain-file"), "x");
    std::vector<std::string> dirs = {dir_.file("plain-file") + "/tmp"};
    if (geteuid() != 0) {
        mkdir(dir_.file("closed").c_str(), 0500);
        dirs.push_back(dir_.file("closed"));
    }
    for (const std::string& d : dirs) {
        SCOPED_TRACE(d);
        ASSERT_EQ(VelkLogSetTmpPath(qtest::Widen(d).c_str()), 0);
        ExpectStartFails(dir_.file("cues.srt"), 0, nullptr, kOpenError);
    }
    VelkLogSetTmpPath(qtest::Widen(tmp_.path()).c_str());
}

// The copy's name is predictable: the generator is seeded from the address of the instance's
// path and the time. Links to a file of ours are planted at every name the next few
// milliseconds would give; the copy must go elsewhere and leave that file alone.
TEST_F(BadInput, LinkPlantedAtTheCopysNameIsNotWrittenThrough) {
    fixtures::WriteSrtFile(dir_.file("cues.srt"), kCues);
    const std::string victim = dir_.file("victim");
    qtest::WriteFile(victim, "precious");
    constexpr int kWindowUs = 20000;
    auto name_for = [](int r) {
        const int n = static_cast<int>(static_cast<double>(r) * (-1.0 / 2147483648.0) * 1000000.0);
        return std::to_string(n) + ".srt";
    };

    bool collided = false;
    for (int attempt = 0; attempt < 5 && !collided; ++attempt) {
        qtest::Instance inst(dir_.file("cues.srt"));
        ASSERT_TRUE(inst);
        const auto* rec = static_cast<const demux_plugin_s*>(inst.handle());
        const auto addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rec->src_path));
        // Aim at the middle of a second, so that time() and gettimeofday() agree on it.
        timeval now{};
        gettimeofday(&now, nullptr);
        const int64_t start_us = (int64_t{now.tv_sec} + 1) * 1000000 + 300000;
        std::set<std::string> planted;
        std::set<std::string> second_draws;
        for (int64_t t = start_us; t < start_us + kWindowUs; ++t) {
            std::srand(addr + static_cast<uint32_t>(t / 1000000) + static_cast<uint32_t>(t % 1000000));
            planted.insert(name_for(std::rand()));
            second_draws.insert(name_for(std::rand()));
        }
        for (const auto& name : planted) {
            ASSERT_EQ(symlink(victim.c_str(), (tmp_.path() + "/" + name).c_str()), 0);
        }
        do {
            gettimeofday(&now, nullptr);
        } while (int64_t{now.tv_sec} * 1000000 + now.tv_usec < start_us);

        qtest::LogCapture log;
        EXPECT_EQ(inst.select_and_start(0), 1) << log.dump();
        const int line = log.find(L"demuxer_start_api Create temp file = %ls \n");
        ASSERT_GE(line, 0) << log.dump();
        const std::string copy = qtest::Narrow(log.entries()[line].text);
        const std::string copy_name = copy.substr(copy.rfind('/') + 1, copy.find(" \n") - copy.rfind('/') - 1);
        EXPECT_EQ(planted.count(copy_name), 0u) << copy_name;
        collided = second_draws.count(copy_name) > 0;
        EXPECT_EQ(qtest::ReadFile(victim), "precious");
        const auto samples = qtest::ReadAll(inst);
        EXPECT_EQ(samples.size(), 2u);
        inst.destroy();

        // Every link is still there, and nothing else.
        std::vector<std::string> expected(planted.begin(), planted.end());
        EXPECT_EQ(tmp_.entries(), expected);
        for (const auto& name : planted) std::remove((tmp_.path() + "/" + name).c_str());
    }
    if (!collided) GTEST_SKIP() << "the start never drew a planted name";
}

} // namespace
