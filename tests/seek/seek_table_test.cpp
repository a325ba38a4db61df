// SPDX-License-Identifier: LGPL-2.1-or-later
// Where seeks land, target by target, on sources with and without a seek index (Matroska Cues
// for every track, for the video track only, or none), with and without video, with audio
// beside, in Matroska, MPEG-TS and MP4: each row is the seek's result, the sample after it, the
// av_seek_frame calls the plug-in made and a digest of both samples' contents. The expected
// rows in seek_table.inc are what an earlier build of the plug-in, which read every video and
// audio stream, gave for the same fixtures and targets (how: see the test at the end), so a
// change in what the plug-in reads cannot move a seek unnoticed. Rows whose target falls inside
// a cue were written again once a seek delivered the cue showing at its target (before, Matroska
// skipped it for the next one), and so were the rows past the last cue's end in MPEG-TS and MP4,
// which delivered that ended cue: those seeks now fail. Every other row is as it was.
#include "seek_spy.h"
#include "seek_support.h"

#include "fixtures/fixtures.h"
#include "record.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using qtest::Api;

namespace {

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kWindowMs = 10000;

struct SeekRow {
    const char* fixture;
    int64_t target;     // 100-ns ticks, host axis
    int64_t result;     // demuxer_seek_api's result
    int64_t next;       // start of the sample the next detection gives, -1 when none
    const char* seeks;  // stream index of every av_seek_frame call the seek made, in order
    uint64_t digest;    // both samples: kind, times, text or picture planes
};

const SeekRow kExpected[] = {
#include "seek_table.inc"
};

using Cues = fixtures::MediaSpec::Cues;

struct Fixture {
    const char* name;
    fixtures::MediaSpec media;
    const char* file;
};

fixtures::MediaSpec CuesEvery25s(const char* layout, Cues cues) {
    fixtures::MediaSpec media = fixtures::HourLongMatroska(25000);
    media.layout = layout;
    media.cues = cues;
    return media;
}

// A minute of cues every 3 s beside video and audio in another container.
fixtures::MediaSpec MinuteBesideVideoAndAudio(fixtures::Container container, fixtures::Codec codec) {
    fixtures::MediaSpec media;
    media.container = container;
    media.codec = codec;
    media.layout = "vas";
    media.duration_ms = 60000;
    for (int i = 0; i < 19; ++i) {
        fixtures::Event e{500 + i * 3000LL, 1500, "Cue " + std::to_string(i + 1), {}};
        if (fixtures::IsBitmap(codec)) e.rects = {{40 + 8 * i, 400, 64, 32, fixtures::kSafeColours[i % 4]}};
        media.events.push_back(e);
    }
    if (container == fixtures::Container::MpegTs) media.start_offset_ms = 1400;
    return media;
}

std::vector<Fixture> Fixtures() {
    return {
        {"mkv video, Cues of all tracks", CuesEvery25s("vs", Cues::All), "a.mkv"},
        {"mkv video, Cues of video only", CuesEvery25s("vs", Cues::VideoOnly), "b.mkv"},
        {"mkv video, no Cues", CuesEvery25s("vs", Cues::None), "c.mkv"},
        {"mkv audio+video, Cues of video only", CuesEvery25s("avs", Cues::VideoOnly), "d.mkv"},
        {"mkv audio+video, no Cues", CuesEvery25s("avs", Cues::None), "e.mkv"},
        {"mkv no video, Cues", CuesEvery25s("s", Cues::All), "f.mkv"},
        {"mkv no video, no Cues", CuesEvery25s("s", Cues::None), "g.mkv"},
        {"mkv audio, no video, no Cues", CuesEvery25s("as", Cues::None), "h.mkv"},
        {"ts DVB beside video+audio",
         MinuteBesideVideoAndAudio(fixtures::Container::MpegTs, fixtures::Codec::DvbSub), "i.ts"},
        {"mp4 mov_text beside video+audio",
         MinuteBesideVideoAndAudio(fixtures::Container::Mp4, fixtures::Codec::MovText), "j.mp4"},
    };
}

// The targets of one fixture, in the order they are sought: cues and their neighbours, the
// window's edges (Matroska), before the start, the last cue, past the end and back, and random
// targets from a fixed seed.
std::vector<int64_t> Targets(const fixtures::Written& w, bool matroska) {
    std::vector<int64_t> t;
    const auto start = [&](size_t i) { return w.events[i].start_ms * kTicksPerMs; };
    const size_t n = w.events.size();
    for (size_t i : {size_t{0}, size_t{3}, n / 3, n - 2}) {
        t.push_back(start(i));
        t.push_back(start(i) + 1);
        t.push_back(start(i) + kTicksPerMs);
        t.push_back((start(i) + start(i + 1)) / 2);
    }
    if (matroska) {
        for (size_t i : {size_t{20}, size_t{50}, size_t{120}}) {
            const int64_t packet_ms = FirstPacketAfterBackwardSeek(w.path, w.subtitle_index, w.events[i].start_ms + 12000);
            t.push_back((packet_ms + kWindowMs) * kTicksPerMs);
            t.push_back((packet_ms + kWindowMs + 1) * kTicksPerMs);
        }
    }
    t.push_back(0);
    t.push_back(-5 * kTicksPerSecond);
    t.push_back(start(n - 1));
    t.push_back(start(n - 1) + 60 * kTicksPerSecond);
    t.push_back(start(n / 2));
    std::mt19937_64 random(20270314);
    std::uniform_int_distribution<int64_t> pick(-kTicksPerSecond, start(n - 1) + 5 * kTicksPerSecond);
    for (int i = 0; i < 25; ++i) t.push_back(pick(random));
    return t;
}

class Fnv {
public:
    void add(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
    template <class T>
    void add(T v) { add(&v, sizeof v); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037ull;
};

void AddSample(Fnv& fnv, const MEDIA_FRAME& f) {
    fnv.add(f.kind);
    fnv.add(f.timestamp);
    fnv.add(f.duration);
    if (f.kind == kSampleKindText) {
        fnv.add(f.text, static_cast<size_t>(f.text_size));
        return;
    }
    fnv.add(f.width);
    fnv.add(f.height);
    const size_t luma = static_cast<size_t>(f.width) * f.height;
    const size_t chroma = static_cast<size_t>((f.width + 1) / 2) * ((f.height + 1) / 2);
    const size_t sizes[4] = {luma, chroma, chroma, luma};
    for (int i = 0; i < 4; ++i) fnv.add(f.data[i], sizes[i]);
}

// The pointer delivery's sample, or null when it refuses.
const MEDIA_FRAME* Current(const qtest::Instance& inst) {
    MEDIA_FRAME* f = nullptr;
    return Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &f, inst.stream_id()) == 1 ? f : nullptr;
}

struct Observed {
    int64_t target, result, next;
    std::string seeks;
    uint64_t digest;
};

std::string Streams(const SeekSpy& spy) {
    std::string s;
    for (const SeekCall& c : spy.calls()) {
        if (!s.empty()) s += ",";
        s += c.stream_index >= 0 ? std::to_string(c.stream_index) : "default " + std::to_string(c.default_stream);
    }
    return s;
}

Observed SeekAndLook(const qtest::Instance& inst, int64_t target) {
    Observed o{target, -1, -1, "", 0};
    Fnv fnv;
    {
        SeekSpy spy;
        o.result = Api().demuxer_seek_api(inst.handle(), target, 0, 0);
        o.seeks = Streams(spy);
    }
    if (const MEDIA_FRAME* f = Current(inst)) AddSample(fnv, *f);
    uint32_t size = 0;
    // A picture event that only clears the screen (0) is passed over, as a host would.
    int r;
    while ((r = Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size)) == 0) {}
    if (r == 1) {
        if (const MEDIA_FRAME* f = Current(inst)) {
            o.next = f->timestamp;
            AddSample(fnv, *f);
        }
    }
    o.digest = fnv.value();
    return o;
}

// The target left pending for a detection at the end of the stream: the pending-seek step finds
// no packet there and seeks once more by FFmpeg's default stream.
Observed PendingAtTheEnd(const qtest::Instance& inst, int64_t target) {
    Observed o{target, -1, -1, "", 0};
    EXPECT_EQ(Api().demuxer_seek_api(inst.handle(), target + 3600 * kTicksPerSecond, 0, 0), -1);
    demux_plugin_s* rec = static_cast<demux_plugin_s*>(inst.handle());
    rec->pending_seek = target;
    SeekSpy spy;
    uint32_t size = 0;
    // The deliveries refuse until a seek succeeds (eof stays 1): the sample is read in place.
    if (Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size) == 1) {
        o.result = rec->cur_frame->timestamp;
        Fnv fnv;
        AddSample(fnv, *rec->cur_frame);
        o.digest = fnv.value();
    }
    o.seeks = Streams(spy);
    return o;
}

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

// With QUOBIX_WRITE_SEEK_TABLE=FILE the observed rows are written to FILE in the form of
// seek_table.inc instead of being compared. The committed table was made that way, running this
// test binary with QUOBIX_PLUGIN set to the plug-in built from the commit before its streams
// other than the selected one were discarded.
TEST(SeekTable, EveryTargetLandsAsBefore) {
    const char* out_path = std::getenv("QUOBIX_WRITE_SEEK_TABLE");
    std::vector<Observed> all;
    std::vector<std::string> names;
    qtest::ScratchDir dir;
    for (const Fixture& fx : Fixtures()) {
        SCOPED_TRACE(fx.name);
        const fixtures::Written w = fixtures::Write(fx.media, dir.file(fx.file));
        qtest::Instance inst(w.path);
        ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
        const bool matroska = fx.media.container == fixtures::Container::Matroska;
        for (int64_t target : Targets(w, matroska)) {
            all.push_back(SeekAndLook(inst, target));
            names.push_back(fx.name);
        }
        if (matroska) {
            all.push_back(PendingAtTheEnd(inst, w.events[w.events.size() / 4].start_ms * kTicksPerMs + 1));
            names.push_back(std::string(fx.name) + ", pending at the end");
        }
    }
    if (out_path) {
        std::ofstream out(out_path);
        out << "// Written by seek_table_test.cpp (QUOBIX_WRITE_SEEK_TABLE): fixture, target, result, next "
               "sample's start, av_seek_frame streams, digest\n";
        char digest[32];
        for (size_t i = 0; i < all.size(); ++i) {
            std::snprintf(digest, sizeof digest, "0x%016" PRIx64 "u", all[i].digest);
            out << "{\"" << Escaped(names[i]) << "\", " << all[i].target << ", " << all[i].result << ", "
                << all[i].next << ", \"" << all[i].seeks << "\", " << digest << "},\n";
        }
        GTEST_SKIP() << "wrote " << all.size() << " rows to " << out_path;
    }
    const size_t expected_rows = sizeof kExpected / sizeof kExpected[0];
    ASSERT_EQ(all.size(), expected_rows);
    for (size_t i = 0; i < all.size(); ++i) {
        const SeekRow& e = kExpected[i];
        SCOPED_TRACE(names[i] + ", target " + std::to_string(all[i].target));
        ASSERT_EQ(names[i], e.fixture);
        ASSERT_EQ(all[i].target, e.target);
        EXPECT_EQ(all[i].result, e.result);
        EXPECT_EQ(all[i].next, e.next);
        EXPECT_EQ(all[i].seeks, e.seeks);
        EXPECT_EQ(all[i].digest, e.digest);
    }
}

} // namespace
