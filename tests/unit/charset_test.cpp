// SPDX-License-Identifier: LGPL-2.1-or-later
// Character-set detection over packets and buffers, the copy's name, and exclusive creation of
// the copy. The process's rand and the host's GetAppTmpPath are interposed here (forwarding
// to the real ones unless a test scripts them), so names can be predicted and planted.
#include "charset.h"
#include "format_traits.h"
#include "pipeline.h"
#include "record.h"

#include "HostApi/DemuxerApi.h"
#include "HostApi/VelkLog.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <numeric>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks charset naming, packet sampling, temporary file names and the making of the UTF-8 copy,
// from single functions up to a whole demuxer start. The scripting objects fill file-scope globals
// that the interposed rand and GetAppTmpPath read, so a test must keep them alive across the call
// it checks, and two of a kind would overwrite each other. The sampling tests first read a file
// through a separate context to learn its packet sizes, then compare the detector's byte count
// with them. The creation tests plant a symlink on a drawn name and look at what is left on disk.
extern "C" int32_t ExportDemuxerAPIs(DemuxerApiTable* table);

namespace {

std::vector<int> g_rand_script;  // empty: the real generator
// Counts the scripted draws and goes on past the end of the script, so it is a tally as well as an
// index; rand clamps it before use.
size_t g_rand_next = 0;
// A flag apart from g_tmp_dir, because an empty directory is itself a case to script: the host
// call succeeds yet writes no path.
bool g_tmp_fixed = false;
std::wstring g_tmp_dir;

// rand answers from a script while this lives; the last value repeats.
class ScriptedRand {
public:
    // An empty vector would leave the real generator in force, since rand tells the two modes
    // apart by whether the script is empty. The count restarts here, so draws() covers this
    // object's lifetime alone.
    explicit ScriptedRand(std::vector<int> values) {
        g_rand_script = std::move(values);
        g_rand_next = 0;
    }
    ~ScriptedRand() { g_rand_script.clear(); }
    ScriptedRand(const ScriptedRand&) = delete;
    ScriptedRand& operator=(const ScriptedRand&) = delete;
    size_t draws() const { return g_rand_next; }
};

// GetAppTmpPath reports dir (stores nothing for "") while this lives.
class FixedTmpPath {
public:
    explicit FixedTmpPath(std::wstring dir) {
        g_tmp_dir = std::move(dir);
        g_tmp_fixed = true;
    }
    ~FixedTmpPath() { g_tmp_fixed = false; }
    FixedTmpPath(const FixedTmpPath&) = delete;
    FixedTmpPath& operator=(const FixedTmpPath&) = delete;
};

} // namespace

// glibc's rand is random() on the same state that srand seeds.
extern "C" int rand() noexcept {
    if (g_rand_script.empty()) return static_cast<int>(random());
    // With {a, b} the draws are a, b, b, b: the index stops at size() - 1. A script of one value
    // therefore makes a retry land on the same name again, which is how the tests model a
    // directory where no name is free.
    const int v = g_rand_script[std::min(g_rand_next, g_rand_script.size() - 1)];
    ++g_rand_next;
    return v;
}

extern "C" int GetAppTmpPath(wchar_t* path) {
    if (g_tmp_fixed) {
        // wcsncpy pads with nulls up to kPathChars - 1, so the caller's buffer must have room for
        // that many characters however short the directory is. For an empty directory the buffer
        // keeps what the caller put there, while the result still says success.
        if (!g_tmp_dir.empty()) std::wcsncpy(path, g_tmp_dir.c_str(), kPathChars - 1);
        return 1;
    }
    using Fn = int (*)(wchar_t*);
    // RTLD_NEXT finds the definition that this one hides; a plain call by name would come back
    // here and recurse. The lookup runs once, on the first unscripted call, and a null result
    // makes the function return 0.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "GetAppTmpPath"));
    return real ? real(path) : 0;
}

namespace {

using fixtures::Event;
using qtest::Narrow;
using qtest::Widen;

// The rand value whose name is n (0 to -999999): the scaling truncates toward zero.
int RandFor(int n) { return static_cast<int>(static_cast<double>(-n) * 2147.483648) + 1; }

// ---- Detection over a buffer ----

TEST(Checktextdatacharenc, NamesTheSetOrUtf8) {
    // 30 bytes, two for each of the 15 characters; the GBK row repeats them three times to give
    // uchardet 90 bytes to judge by.
    const std::string gbk = "\xce\xd2\xc3\xc7\xc3\xf7\xcc\xec\xd4\xe7\xc9\xcf\xb0\xcb\xb5\xe3\xd4\xda"
                            "\xbb\xf0\xb3\xb5\xd5\xbe\xbc\xfb\xc3\xe6\xa1\xa3";  // 我们明天早上八点在火车站见面。
    struct Row {
        const char* name;
        std::string data;
        const char* expected;
    };
    const Row rows[] = {
        {"pure ASCII (uchardet says ASCII)", "1\n00:00:01,000 --> 00:00:02,000\nHello there\n", "UTF-8"},
        {"no data", "", "UTF-8"},
        // uchardet alone calls this ISO-8859-13.
        {"UTF-8 English with km2", "The summit is 3 km\xc2\xb2 wide. ", "UTF-8"},
        {"UTF-8 with a BOM", "\xef\xbb\xbfplain", "UTF-8"},
        {"seven-bit ISO-2022-JP still asks uchardet", "\x1b$B$3$s$K$A$O\x1b(B", "ISO-2022-JP"},
        {"GBK", gbk + gbk + gbk, "GB18030"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string data = row.data;
        char out[kCharencBytes];
        // Filling the buffer with z shows whether a name and its terminator are written even for
        // no data.
        std::memset(out, 'z', sizeof out);
        checktextdatacharenc(data.data(), static_cast<int>(data.size()), out);
        EXPECT_STREQ(out, row.expected);
    }
}

// ---- Detection over the packets of an open source ----

// A record with format_ctx open on path and stream index selected, as start leaves it.
class OpenSource {
public:
    OpenSource(const std::string& path, int index)
        : rec_(static_cast<demux_plugin_s*>(std::calloc(1, sizeof(demux_plugin_s)))) {
        rec_->sub_stream_index = index;
        // calloc leaves zeros, and 0 is a valid stream index, so a field that should mean none has
        // to be set to -1 by hand.
        rec_->video_stream_index = -1;
        rec_->pending_seek = -1;
        // avformat_open_input sets format_ctx back to null when it fails, and the && then keeps
        // avformat_find_stream_info from being called on it. The destructor can still run, as
        // avformat_close_input accepts a null context.
        ok_ = avformat_open_input(&rec_->format_ctx, path.c_str(), nullptr, nullptr) >= 0 &&
              avformat_find_stream_info(rec_->format_ctx, nullptr) >= 0;
        // As start does once the source is open.
        if (ok_) rec_->format_traits = format_traits_of(rec_->format_ctx->iformat);
    }
    ~OpenSource() {
        // The record goes last because both calls before it work through it, and it is released
        // with free to match calloc.
        avformat_close_input(&rec_->format_ctx);
        free_read_ahead(rec_);
        std::free(rec_);
    }
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;
    bool ok() const { return ok_; }
    demux_plugin_s* rec() { return rec_; }

    // The next packet of any stream: {stream index, pts}, or {-1, 0} at the end.
    std::pair<int, int64_t> next_packet() {
        // Reads the context directly, so the result tells where the demuxer stands after the
        // function under test. A call moves on by one packet, and av_packet_free drops the
        // packet's data along with the packet.
        AVPacket* pkt = av_packet_alloc();
        std::pair<int, int64_t> r{-1, 0};
        if (av_read_frame(rec_->format_ctx, pkt) >= 0) r = {pkt->stream_index, pkt->pts};
        av_packet_free(&pkt);
        return r;
    }

private:
    demux_plugin_s* rec_;
    bool ok_ = false;
};

// Sizes of the packets of stream index, read by FFmpeg on its own, and the file's first packet.
struct Packets {
    std::vector<int> sizes;
    std::pair<int, int64_t> first{-1, 0};
};
Packets ReadPackets(const std::string& path, int index) {
    // A context of its own, so that reading to the end does not move the source that the detector
    // is given later.
    OpenSource src(path, index);
    Packets p;
    if (!src.ok()) return p;
    AVPacket* pkt = av_packet_alloc();
    bool first = true;
    while (av_read_frame(src.rec()->format_ctx, pkt) >= 0) {
        if (first) p.first = {pkt->stream_index, pkt->pts};
        first = false;
        if (pkt->stream_index == index) p.sizes.push_back(pkt->size);
        // av_read_frame does not release what the packet held before, so without this the data of
        // the packets read would leak.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return p;
}

// The min keeps the range inside the vector when there are fewer than n sizes. For 25 packets of
// 100 bytes and n = 20 the sum is 2000.
int SumOfFirst(const std::vector<int>& sizes, size_t n) {
    return std::accumulate(sizes.begin(), sizes.begin() + std::min(n, sizes.size()), 0);
}

std::vector<Event> Cues(int count, const std::string& text) {
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        char number[16];
        // Adds three characters for the numbers 1 to 99, so a text of 97 bytes makes a cue of
        // exactly 100.
        std::snprintf(number, sizeof number, " %02d", i + 1);
        events.push_back({i * 2000, 1000, text + number, {}});
    }
    return events;
}

// 25 cues exceed the quota of 20, so sampling too many or too few shows in the sum. The expected
// count comes from the packet sizes FFmpeg reports, not from the texts, since recoding to GBK
// changes their length in bytes.
TEST(DetectTextCharEnc, SamplesTwentyPacketsAndRewinds) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        std::string text;
        std::string charset;
        const char* expected;
    };
    const Row rows[] = {
        {"ASCII (uchardet says ASCII)", std::string(97, 'a'), "UTF-8", "UTF-8"},
        {"GBK", "我们明天早上八点在火车站见面。你知道这件事情的真相吗？", "GBK", "GB18030"},
        {"UTF-8 km2", "The summit is 3 km² wide and the valley is long and narrow.", "UTF-8", "UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file("cues.srt");
        fixtures::WriteSrtFile(path, Cues(25, row.text), row.charset);
        const Packets p = ReadPackets(path, 0);
        ASSERT_EQ(p.sizes.size(), 25u);
        OpenSource src(path, 0);
        ASSERT_TRUE(src.ok());
        // A marker that is none of the expected names, so the check below proves that charenc was
        // really written.
        std::strcpy(src.rec()->charenc, "keep");
        EXPECT_EQ(DetectTextCharEnc(src.rec()), SumOfFirst(p.sizes, 20));
        EXPECT_STREQ(src.rec()->charenc, row.expected);
        EXPECT_EQ(src.next_packet(), p.first);  // reading starts over
    }
    // Cues of exactly 100 bytes: 2000 are sampled.
    fixtures::WriteSrtFile(dir.file("hundred.srt"), Cues(25, std::string(97, 'a')));
    const Packets p = ReadPackets(dir.file("hundred.srt"), 0);
    ASSERT_EQ(p.sizes, std::vector<int>(25, 100));
    OpenSource src(dir.file("hundred.srt"), 0);
    ASSERT_TRUE(src.ok());
    EXPECT_EQ(DetectTextCharEnc(src.rec()), 2000);
}

// A packet is taken only if the sum with it stays at or below 4194304. In the last row 4193304 +
// 1001 = 4194305 is one too many, and collection ends there even though the 10-byte packet after
// it would still fit; the result is 4193304.
TEST(DetectTextCharEnc, StopsAtFourMebibytes) {
    constexpr int kBound = 4 * 1024 * 1024;
    qtest::ScratchDir dir;
    const std::string path = dir.file("big.srt");
    // A cue of exactly packet_bytes: lines of 1000 bytes (the SubRip demuxer mangles lines of
    // 4 KiB and more), the line feeds between them included in the packet.
    auto cue = [](int64_t start, int packet_bytes, char c) {
        std::string text;
        int left = packet_bytes;
        // For 2500 bytes, two lines of 1000 with their line feeds leave 2500 - 2002 = 498 for the
        // last line. Comparing with 1001 and not 1000 leaves at least one character for that line,
        // so the cue does not end in a line feed.
        while (left > 1001) {
            text += std::string(1000, c) + "\n";
            left -= 1001;
        }
        text += std::string(static_cast<size_t>(left), c);
        return Event{start, 1000, text, {}};
    };
    struct Row {
        const char* name;
        std::vector<int> packets;
        int expected;
    };
    const Row rows[] = {
        {"first packet over the bound", {kBound + 1, 10}, 0},
        {"exactly the bound", {kBound - 1000, 1000, 10}, kBound},
        {"one byte over in the second ends the collection", {kBound - 1000, 1001, 10}, kBound - 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Event> events;
        for (size_t i = 0; i < row.packets.size(); ++i)
            events.push_back(cue(static_cast<int64_t>(i) * 2000, row.packets[i], static_cast<char>('a' + i)));
        fixtures::WriteSrtFile(path, events);
        const Packets p = ReadPackets(path, 0);
        // Proves that the cue builder hit the wanted sizes; the rows test the bound only if the
        // demuxer returns packets of exactly these lengths.
        ASSERT_EQ(p.sizes, row.packets);
        OpenSource src(path, 0);
        ASSERT_TRUE(src.ok());
        std::strcpy(src.rec()->charenc, "keep");
        EXPECT_EQ(DetectTextCharEnc(src.rec()), row.expected);
        // With nothing collected the detector leaves charenc alone; otherwise the plain ASCII
        // letters come out as UTF-8.
        EXPECT_STREQ(src.rec()->charenc, row.expected ? "UTF-8" : "keep");
        EXPECT_EQ(src.next_packet(), p.first);
    }
}

TEST(DetectTextCharEnc, OtherStreamsDoNotCountAgainstTheQuota) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec mkv;
    mkv.layout = "vas";
    mkv.events = Cues(25, "Встретимся завтра в восемь утра на вокзале.");
    mkv.charset = "WINDOWS-1251";
    const auto w = fixtures::Write(mkv, dir.file("cues.mkv"));
    const Packets p = ReadPackets(w.path, w.subtitle_index);
    ASSERT_EQ(p.sizes.size(), 25u);
    OpenSource src(w.path, w.subtitle_index);
    ASSERT_TRUE(src.ok());
    // A quota that also counted video and audio packets would run out before 20 subtitles were
    // taken and give a smaller sum.
    EXPECT_EQ(DetectTextCharEnc(src.rec()), SumOfFirst(p.sizes, 20));
    EXPECT_STREQ(src.rec()->charenc, "WINDOWS-1251");
    // p.first is the file's first packet, of whichever stream, so going back only as far as the
    // first subtitle is not enough.
    EXPECT_EQ(src.next_packet(), p.first);
}

TEST(DetectTextCharEnc, AStreamWithoutPacketsLeavesCharenc) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec mkv;
    mkv.layout = "vs";
    mkv.duration_ms = 3000;
    // No events are set, so the subtitle stream is declared in the file but the detector reaches
    // the end with nothing sampled.
    const auto w = fixtures::Write(mkv, dir.file("empty.mkv"));
    const Packets p = ReadPackets(w.path, w.subtitle_index);
    ASSERT_TRUE(p.sizes.empty());
    OpenSource src(w.path, w.subtitle_index);
    ASSERT_TRUE(src.ok());
    std::strcpy(src.rec()->charenc, "keep");
    EXPECT_EQ(DetectTextCharEnc(src.rec()), 0);
    EXPECT_STREQ(src.rec()->charenc, "keep");
}

// ---- Extensions and the copy's name ----

TEST(IsUserNeedFile, ComparesTheUpperCasedTextAfterTheLastDot) {
    struct Row {
        const wchar_t* path;
        // Compared as given: only the path's text is upper-cased, which is why srt in lower case
        // does not match film.srt. A null ext gives 0.
        const wchar_t* ext;
        int expected;
    };
    const Row rows[] = {
        {L"/m/film.Srt", L"SRT", 1},
        {L"/m/film.srt", L"SRT", 1},
        {L"/m/film.srt ", L"SRT", 0},
        {L"/m/film", L"SRT", 0},
        {L"/m/film.srt", nullptr, 0},
        {L"/m/film.srt", L"srt", 0},
        {L"/m/film.ass", L"SRT", 0},
        {L"/m/film.ASS", L"ASS", 1},
        {L"/m.srt/film", L"SRT", 0},  // no dot in the name: the directory's counts,
        {L"/m.srt/film", L"SRT/FILM", 1},  // up to the end of the path
        {L"/m/film.\u00e9srt", L"\u00e9SRT", 1},  // only a-z change
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.path));
        EXPECT_EQ(IsUserNeedFile(row.path, row.ext), row.expected);
    }
    // An extension of 1023 characters is still compared in full and matches.
    const std::wstring long_ext = L"/m/film." + std::wstring(1023, L's');
    EXPECT_EQ(IsUserNeedFile(long_ext.c_str(), std::wstring(1023, L'S').c_str()), 1);
    const std::wstring too_long = long_ext + L"s";
    EXPECT_EQ(IsUserNeedFile(too_long.c_str(), L"SRT"), 0);
}

TEST(UpperStr, ChangesOnlyAsciiLetters) {
    wchar_t s[] = L"srt\u00e9Az09.";
    UpperStr(s);
    EXPECT_STREQ(s, L"SRT\u00e9AZ09.");
    wchar_t empty[] = L"";
    UpperStr(empty);
    EXPECT_STREQ(empty, L"");
}

TEST(CreateTempSubtileFileW, NameForm) {
    // 1011 bytes and the longest ending, /-999999.srt with 12, make 1023, or 1024 with the
    // terminator. The directory's length alone decides: 1012 bytes are refused even with rand 0,
    // where /0.srt would need just 6.
    const std::wstring d1011 = L"/" + std::wstring(1010, L'd');
    const std::wstring cjk = L"/" + std::wstring(337, L'\u5b57');  // 1012 bytes, 338 characters
    struct Row {
        const char* name;
        std::wstring dir;
        const wchar_t* src;
        // The number in the name is r * 1000000 / 2^31, truncated and negated. 2^30 gives -500000,
        // 2148 gives -1 because 2148 / 2147.483648 is just over 1, and INT_MAX gives -999999
        // because the fraction of 999999.9995 is cut off.
        int r;
        std::wstring expected;
    };
    const Row rows[] = {
        {"rand 0", L"/t", L"/m/a.srt", 0, L"/t/0.srt"},
        {"rand 2^31-1", L"/t", L"/m/a.srt", INT_MAX, L"/t/-999999.srt"},
        {"half", L"/t", L"/m/a.ASS", 1 << 30, L"/t/-500000.ass"},
        {"smallest step", L"/t", L"/m/a.Ssa", 2148, L"/t/-1.ssa"},
        {"other extension", L"/t", L"/m/a.txt", 2148, L"/t/-1"},
        {"no directory", L"", L"/m/a.srt", 0, L"/0.srt"},
        {"trailing slash kept", L"/t/", L"/m/a.srt", 0, L"/t//0.srt"},
        {"non-ASCII directory", L"/tmp/\u5b57\u5e55", L"/m/a.srt", 0, L"/tmp/\u5b57\u5e55/0.srt"},
        {"1011-byte directory fits", d1011, L"/m/a.srt", INT_MAX, d1011 + L"/-999999.srt"},
        {"1012 bytes do not", d1011 + L"d", L"/m/a.srt", 0, L""},
        {"nor 1012 bytes in 338 characters", cjk, L"/m/a.srt", 0, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FixedTmpPath tmp(row.dir);
        ScriptedRand rnd({row.r});
        wchar_t out[kPathChars];
        // The rows that expect an empty name prove something only if the buffer is not empty
        // beforehand.
        std::wmemset(out, L'x', kPathChars);
        std::wstring src = row.src;
        CreateTempSubtileFileW(out, src.data());
        EXPECT_EQ(std::wstring(out), row.expected);
        // One draw per call, also when the directory is too long and the name comes out empty, so
        // a script for several attempts needs one value for each.
        EXPECT_EQ(rnd.draws(), 1u);
    }
    EXPECT_EQ(RandFor(-1), 2148);
}

// ---- Exclusive creation of the copy ----

struct Planted {
    // Declared before the strings because members are initialised in declaration order and the
    // paths below are built from these two.
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir scratch;
    std::string source = scratch.file("film.srt");
    std::string victim = scratch.file("victim");
    std::string taken = tmp.path() + "/-123.srt";  // where the first draw points
    std::string free_name = tmp.path() + "/-456.srt";
    Planted() {
        fixtures::WriteSrtFile(source, {{1000, 1000, "hello", {}}});
        qtest::WriteFile(victim, "secret");
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failure here throws
        // instead.
        if (symlink(victim.c_str(), taken.c_str()) != 0) throw std::runtime_error("symlink");
    }
    void expect_untouched() const {
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it to victim. The link must
        // still be there and the file behind it must keep its text, so neither replacing the link
        // nor writing through it passes.
        ASSERT_EQ(lstat(taken.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(qtest::ReadFile(victim), "secret");
    }
};

TEST(ConvertTextEncodingToUTF8, APlantedLinkIsNeverWrittenThrough) {
    Planted p;
    qtest::LogCapture log;
    {
        SCOPED_TRACE("a fresh name is drawn");
        // The first draw names the planted link, so creation has to fail there and draw again;
        // -456.srt is free.
        ScriptedRand rnd({RandFor(-123), RandFor(-456)});
        wchar_t out[kPathChars] = {};
        char charenc[kCharencBytes] = "UTF-8";
        std::wstring src = Widen(p.source);
        ConvertTextEncodingToUTF8(src.data(), out, charenc);
        EXPECT_EQ(Narrow(out), p.free_name);
        EXPECT_EQ(qtest::ReadFile(p.free_name), qtest::ReadFile(p.source));
        struct stat st {};
        ASSERT_EQ(stat(p.free_name.c_str(), &st), 0);
        // 077 picks the permission bits of group and others: only the owner may have access to the
        // copy.
        EXPECT_EQ(st.st_mode & 077, 0u);
        p.expect_untouched();
        // The next block expects the directory to hold the link alone.
        std::remove(p.free_name.c_str());
    }
    {
        SCOPED_TRACE("every name taken: no copy, no path");
        // The single value repeats, so each attempt meets the link again and the function has to
        // give up by itself.
        ScriptedRand rnd({RandFor(-123)});
        wchar_t out[kPathChars] = {};
        char charenc[kCharencBytes] = "UTF-8";
        std::wstring src = Widen(p.source);
        ConvertTextEncodingToUTF8(src.data(), out, charenc);
        EXPECT_STREQ(out, L"");
        EXPECT_LT(rnd.draws(), 100u);  // bounded
        p.expect_untouched();
        EXPECT_EQ(p.tmp.entries(), std::vector<std::string>{"-123.srt"});
    }
    // The capture spans both blocks, so running out of names must not be logged as a failed
    // conversion either.
    EXPECT_EQ(log.count(L"ConvertTextEncodingToUTF8 conv Failed \n"), 0);
}

TEST(ConvertTextEncodingToUTF8, StartAroundAPlantedLink) {
    DemuxerApiTable api{};
    ASSERT_EQ(ExportDemuxerAPIs(&api), 1);
    // Makes the calls in the order a host does: create, select stream 0, start, one sample,
    // destroy. A sample is asked for only when start returned 1, and its text is copied out before
    // destroy, as the frame may not outlive the handle. A failed start gives its code and an empty
    // text.
    auto start = [&api](const std::string& path) {
        std::wstring wide = Widen(path);
        DemuxHandle h = api.demuxer_create_api(wide.c_str(), nullptr);
        api.demuxer_add_select_stream_api(h, qtest::StreamId(0), 0);
        const int32_t r = api.demuxer_start_api(h);
        MEDIA_FRAME* frame = nullptr;
        std::string text;
        if (r == 1 && api.demuxer_get_sample_api_for_mpdec(h, &frame, qtest::StreamId(0)) == 1)
            text.assign(reinterpret_cast<const char*>(frame->text), static_cast<size_t>(frame->text_size));
        api.demuxer_destroy_api(h);
        return std::make_pair(r, text);
    };
    Planted p;
    qtest::LogCapture log;
    {
        SCOPED_TRACE("next name");
        ScriptedRand rnd({RandFor(-123), RandFor(-456)});
        // The expected text ends in a backslash and the letter n, two characters, not in a line
        // feed.
        EXPECT_EQ(start(p.source), std::make_pair(1, std::string("hello\\n")));
        p.expect_untouched();
        EXPECT_EQ(p.tmp.entries(), std::vector<std::string>{"-123.srt"});  // the copy is gone
    }
    {
        SCOPED_TRACE("all taken");
        ScriptedRand rnd({RandFor(-123)});
        // Without a copy, start fails as a whole; it does not fall back to reading the source in
        // place.
        EXPECT_EQ(start(p.source).first, -1);
        p.expect_untouched();
        EXPECT_EQ(p.tmp.entries(), std::vector<std::string>{"-123.srt"});
    }
}

} // namespace
