// SPDX-License-Identifier: LGPL-2.1-or-later
// Seeking a running instance through the table: where reading resumes, the ten-second window,
// the MPEG-TS time shift, the end of the stream, and what the plug-in asks of av_seek_frame.
#include "seek_spy.h"
#include "seek_support.h"

#include "fixtures/fixtures.h"
#include "record.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <memory>
#include <random>
#include <string>
#include <vector>

using qtest::Api;
using qtest::kTicksPerMs;

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kWindowMs = 10000;

demux_plugin_s* Record(const qtest::Instance& inst) {
    return static_cast<demux_plugin_s*>(inst.handle());
}

int64_t Seek(const qtest::Instance& inst, int64_t ticks, tag_ESourceSeekType type = 0) {
    return Api().demuxer_seek_api(inst.handle(), ticks, type, 0);
}

// The file and its instance, written once for all tests of a suite.
struct Source {
    qtest::ScratchDir dir;
    fixtures::Written written;
    std::unique_ptr<qtest::Instance> inst;

    Source(const fixtures::MediaSpec& media, const std::string& name) {
        written = fixtures::Write(media, dir.file(name));
        inst = std::make_unique<qtest::Instance>(written.path);
        EXPECT_EQ(inst->select_and_start(written.subtitle_index), 1);
    }
    int64_t start_ticks(size_t event) const { return written.events[event].start_ms * kTicksPerMs; }
    int64_t last_start_ticks() const { return start_ticks(written.events.size() - 1); }
};

// Start of the first event that still shows at target (100-ns ticks) or starts after it, or -1.
int64_t FirstShowingAtOrAfter(const Source& src, int64_t target) {
    for (size_t i = 0; i < src.written.events.size(); ++i) {
        if (src.start_ticks(i) + src.written.events[i].duration_ms * kTicksPerMs > target) return src.start_ticks(i);
    }
    return -1;
}

// Start of the first event at or after target, or -1.
int64_t FirstStartAtOrAfter(const Source& src, int64_t target) {
    for (size_t i = 0; i < src.written.events.size(); ++i) {
        if (src.start_ticks(i) >= target) return src.start_ticks(i);
    }
    return -1;
}

class MatroskaSeek : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source_ = new Source(fixtures::HourLongMatroska(3000), "hour3.mkv");
    }
    static void TearDownTestSuite() {
        delete source_;
        source_ = nullptr;
    }
    static Source* source_;
};
Source* MatroskaSeek::source_ = nullptr;

TEST_F(MatroskaSeek, ResumesAtTheCueShowingAtTheTargetElseTheNext) {
    const Source& src = *source_;
    const int64_t cue = src.start_ticks(100);
    struct Row {
        const char* name;
        int64_t target;
        int64_t expected;
    };
    const Row rows[] = {
        {"on a cue", cue, cue},
        // A cue that shows at the target comes first; one that ended at the target is over.
        {"one tick after a cue", cue + 1, cue},
        {"one stream tick after a cue", cue + kTicksPerMs, cue},
        {"inside a cue", cue + 1000 * kTicksPerMs, cue},
        {"one tick before its end", cue + 1500 * kTicksPerMs - 1, cue},
        {"at its end", cue + 1500 * kTicksPerMs, src.start_ticks(101)},
        {"between cues", cue + 2000 * kTicksPerMs, src.start_ticks(101)},
        {"before the first", 0, src.start_ticks(0)},
        {"negative", -5 * kTicksPerSecond, src.start_ticks(0)},
        {"on the last", src.last_start_ticks(), src.last_start_ticks()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Seek(*src.inst, row.target), row.expected);
        const qtest::Sample s = qtest::Fetch(src.inst->handle(), src.inst->stream_id());
        EXPECT_EQ(s.start, row.expected);
        EXPECT_EQ(Record(*src.inst)->pending_seek, -1);
    }
    // The sample after a seek is followed by the next cue, not by anything before the target.
    EXPECT_EQ(Seek(*src.inst, cue), cue);
    uint32_t size = 0;
    EXPECT_EQ(Api().demuxer_detect_next_sample_api(src.inst->handle(), nullptr, &size), 1);
    EXPECT_EQ(qtest::Fetch(src.inst->handle(), src.inst->stream_id()).text, "Cue 102\\n");
}

TEST_F(MatroskaSeek, RandomTargetsFindTheCueShowingElseTheNext) {
    const Source& src = *source_;
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int64_t> pick(0, src.last_start_ticks());
    for (int i = 0; i < 200; ++i) {
        const int64_t target = pick(random);
        SCOPED_TRACE("target " + std::to_string(target));
        const int64_t expected = FirstShowingAtOrAfter(src, target);
        ASSERT_EQ(Seek(*src.inst, target), expected);
        const qtest::Sample s = qtest::Fetch(src.inst->handle(), src.inst->stream_id());
        ASSERT_EQ(s.start, expected);
        ASSERT_EQ(s.text, "Cue " + std::to_string(expected / (3000 * kTicksPerMs) + 1) + "\\n");
    }
}

TEST_F(MatroskaSeek, PastTheLastCueFailsUntilASeekBack) {
    const Source& src = *source_;
    {
        qtest::LogCapture log;
        EXPECT_EQ(Seek(*src.inst, src.last_start_ticks() + 1500 * kTicksPerMs), -1);
        const int eof_line = log.find(L"[Quobix]Read frame eof ,errnum = %d \n");
        ASSERT_GE(eof_line, 0) << log.dump();
        EXPECT_GT(log.find(L"[Quobix]Seek error \n", eof_line), eof_line) << log.dump();
    }
    EXPECT_EQ(Record(*src.inst)->eof, 1);
    MEDIA_FRAME* by_pointer = nullptr;
    EXPECT_NE(Api().demuxer_get_sample_api_for_mpdec(src.inst->handle(), &by_pointer,
                                                     src.inst->stream_id()), 1);
    MEDIA_FRAME copy{};
    EXPECT_NE(Api().demuxer_get_sample_api(src.inst->handle(), &copy, src.inst->stream_id()), 1);

    const int64_t back = src.start_ticks(10);
    {
        qtest::LogCapture log;
        EXPECT_EQ(Seek(*src.inst, back), back);
        EXPECT_TRUE(log.has(L"[Quobix] seek ret %lf \n")) << log.dump();
    }
    EXPECT_EQ(Record(*src.inst)->eof, 0);
    EXPECT_EQ(qtest::Fetch(src.inst->handle(), src.inst->stream_id()).text, "Cue 11\\n");
}

TEST_F(MatroskaSeek, SameTargetSameSampleWhateverTheSeekType) {
    const Source& src = *source_;
    const int64_t target = src.start_ticks(500) + 7 * kTicksPerMs;
    const int64_t expected = src.start_ticks(500);
    for (tag_ESourceSeekType type : {0, 1, 2, 3, -1, 1000}) {
        SCOPED_TRACE("seek type " + std::to_string(type));
        EXPECT_EQ(Seek(*src.inst, target, type), expected);
        EXPECT_EQ(qtest::Fetch(src.inst->handle(), src.inst->stream_id()).text, "Cue 501\\n");
    }
}

// The target in microseconds, before rescaling, rounds toward zero. A stream time base of
// 1 us makes that value the one av_seek_frame receives.
TEST_F(MatroskaSeek, TargetMicrosecondsRoundTowardZero) {
    const Source& src = *source_;
    AVStream* st = Record(*src.inst)->format_ctx->streams[src.written.subtitle_index];
    const AVRational kept = st->time_base;
    st->time_base = AVRational{1, 1000000};
    struct Row {
        int64_t ticks;
        int64_t micros;
    };
    const Row rows[] = {{15, 1}, {19, 1}, {-15, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ticks);
        SeekSpy spy;
        Seek(*src.inst, row.ticks);
        ASSERT_FALSE(spy.calls().empty());
        EXPECT_EQ(spy.calls()[0].stream_index, src.written.subtitle_index);
        EXPECT_EQ(spy.calls()[0].timestamp, row.micros);
        EXPECT_EQ(spy.calls()[0].flags, AVSEEK_FLAG_BACKWARD);
    }
    st->time_base = kept;
}

// With cues 25 s apart the packet after the backward seek can lie more than the window before
// the target; only then, and only with a video stream, the plug-in seeks by the video stream.
TEST(MatroskaSeekWindow, TheVideoSeekIsTakenOnlyBeyondTheWindow) {
    Source with_video(fixtures::HourLongMatroska(25000), "hour25.mkv");
    fixtures::MediaSpec no_video_spec = fixtures::SubRipCues(40, 25000, 2000, false);
    Source no_video(no_video_spec, "cues25.mkv");

    for (Source* src : {&with_video, &no_video}) {
        const bool has_video = !src->written.video_indexes.empty();
        SCOPED_TRACE(has_video ? "with video" : "without video");
        const int sub = src->written.subtitle_index;
        const int64_t packet_ms =
            FirstPacketAfterBackwardSeek(src->written.path, sub, src->written.events[20].start_ms + 12000);
        ASSERT_GE(packet_ms, 0);
        const int64_t edge_ms = packet_ms + kWindowMs;
        ASSERT_EQ(FirstPacketAfterBackwardSeek(src->written.path, sub, edge_ms), packet_ms);
        ASSERT_EQ(FirstPacketAfterBackwardSeek(src->written.path, sub, edge_ms + 1), packet_ms);

        struct Row {
            const char* name;
            int64_t target_ms;
            bool beyond_window;
        };
        const Row rows[] = {{"exactly one window before", edge_ms, false},
                            {"one tick more", edge_ms + 1, true}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            SeekSpy spy;
            const int64_t target = row.target_ms * kTicksPerMs;
            EXPECT_EQ(Seek(*src->inst, target), FirstStartAtOrAfter(*src, target));
            bool video_seek = false;
            for (const SeekCall& c : spy.calls()) {
                if (has_video && c.stream_index == src->written.video_indexes[0]) {
                    video_seek = true;
                    EXPECT_EQ(c.flags, AVSEEK_FLAG_BACKWARD);
                    EXPECT_EQ(c.timestamp, row.target_ms);  // video time base: 1 ms in Matroska
                    // Read for this seek only, so that FFmpeg can index it where it must read.
                    EXPECT_EQ(c.discard, AVDISCARD_NONE);
                }
            }
            EXPECT_EQ(video_seek, row.beyond_window && has_video);
            if (has_video) {
                EXPECT_EQ(Record(*src->inst)->format_ctx->streams[src->written.video_indexes[0]]->discard,
                          AVDISCARD_ALL);
            }
        }
    }
}

TEST(TransportStreamSeek, TargetsAndSampleTimesAreShiftedByTheStartTime) {
    Source src(fixtures::DvbTransportStream(), "dvb.ts");
    ASSERT_EQ(src.written.start_time_us, 1400000);
    const int sub = src.written.subtitle_index;

    // From the start, sample times are on the host's axis: the file's times less start_time.
    {
        qtest::Instance fresh(src.written.path);
        ASSERT_EQ(fresh.select_and_start(sub), 1);
        const auto samples = qtest::ReadAll(fresh);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples[0].start, src.start_ticks(0));
    }

    SeekSpy spy;
    const int64_t target = 5 * kTicksPerSecond;
    const int64_t result = Seek(*src.inst, target);
    ASSERT_FALSE(spy.calls().empty());
    EXPECT_EQ(spy.calls()[0].stream_index, sub);
    // The seek lands ten seconds before its target, here at the start of the host's axis: the
    // file's start_time.
    EXPECT_EQ(spy.calls()[0].timestamp, av_rescale(1400000, 90000, 1000000));
    EXPECT_EQ(Record(*src.inst)->pending_seek, -1);
    // The sample found may start before the target, but it is one of the events, on the host's
    // axis, and not after the first event from the target on.
    bool is_event = false;
    for (size_t i = 0; i < src.written.events.size(); ++i) is_event |= src.start_ticks(i) == result;
    EXPECT_TRUE(is_event) << result;
    EXPECT_LE(result, FirstStartAtOrAfter(src, target));

    // 15 s on the host's axis is 16.4 s in the file; ten seconds before it, 6.4 s.
    spy.clear();
    Seek(*src.inst, 15 * kTicksPerSecond);
    ASSERT_FALSE(spy.calls().empty());
    EXPECT_EQ(spy.calls()[0].timestamp, av_rescale(6400000, 90000, 1000000));
}

TEST(Mp4Seek, TheBackwardSeekAloneDecides) {
    Source src(fixtures::MovTextMp4(), "movtext.mp4");
    ASSERT_GE(src.written.events.size(), 3u);
    const int64_t target = src.start_ticks(2) + 1;
    const int64_t result = Seek(*src.inst, target);
    EXPECT_EQ(Record(*src.inst)->pending_seek, -1);
    EXPECT_GE(result, src.start_ticks(0));
    EXPECT_LE(result, FirstStartAtOrAfter(src, target));
    EXPECT_EQ(qtest::Fetch(src.inst->handle(), src.inst->stream_id()).start, result);
}

} // namespace
