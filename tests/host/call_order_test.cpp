// SPDX-License-Identifier: LGPL-2.1-or-later
// Calls a host makes out of the usual order — before start, or after a start that failed — are
// refused: detection ends the stream, a seek fails with its error line, the fetches hand nothing
// over and a stream change only stores its index. None of them may crash the host, so each
// sequence runs in a child process of its own.
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <ostream>
#include <string>

namespace {

constexpr wchar_t kSeekError[] = L"[Quobix]Seek error \n";

// The source a sequence's instance is created on.
enum class Source { Matroska, Missing, Directory };

// How the sequence gets to the calls under test.
enum class Setup {
    SelectedNotStarted,        // select, no start
    ChangedNotStarted,         // select, changeselect, no start
    FailedStart,               // select, start = -1 (for the missing file and the directory)
    StartWithoutSelect,        // start = -1: nothing selected
    StartAfterRefusedSelect,   // select with an id without the mark (refused), start = -1
    StartOutOfRange,           // select index 9 of a two-stream file, start = -1
    StartOnStreamWithoutDecoder, // select the video stream... of a file whose video has no subtitle decoder
};

struct Sequence {
    const char* name;
    Source source;
    Setup setup;
};

// One failed check in the child: say which, and leave with a failure code.
[[noreturn]] void fail(const char* what, long long got) {
    std::fprintf(stderr, "call-order check failed: %s (got %lld)\n", what, got);
    std::fflush(stderr);
    std::_Exit(2);
}

void check(bool ok, const char* what, long long got) {
    if (!ok) fail(what, got);
}

// The table's calls after the setup, each with the result a refused call gives.
void run_refused_calls(DemuxHandle h, uint32_t id, qtest::LogCapture& log) {
    const DemuxerApiTable& api = qtest::Api();
    auto* info = api.getstreaminfo_api(h, 0);
    check(info != nullptr, "stream info address", 0);

    uint32_t size = 7;
    const int32_t detected = api.demuxer_detect_next_sample_api(h, nullptr, &size);
    check(detected == -1, "detect returns -1", detected);

    MEDIA_FRAME* own = nullptr;
    const int32_t pointer_fetch = api.demuxer_get_sample_api_for_mpdec(h, &own, id);
    check(pointer_fetch == -1, "pointer fetch refused", pointer_fetch);
    MEDIA_FRAME copy{};
    char text[4096] = {};
    copy.data[0] = reinterpret_cast<uint8_t*>(text);
    const int32_t copy_fetch = api.demuxer_get_sample_api(h, &copy, id);
    check(copy_fetch == -1, "copying fetch refused", copy_fetch);

    log.clear();
    const int64_t sought = api.demuxer_seek_api(h, 20'000'000, tag_ESourceSeekType{}, 0);
    check(sought == -1, "seek returns -1", sought);
    check(log.has(kSeekError), "seek logs its error line", 0);

    // A seek did not make the instance readable either.
    const int32_t after_seek = api.demuxer_detect_next_sample_api(h, nullptr, &size);
    check(after_seek == -1, "detect after the seek returns -1", after_seek);

    const int32_t changed = api.demuxer_changeselect_stream_api(h, 7, 1);
    check(changed == 1, "changeselect returns 1", changed);
    const int32_t after_change = api.demuxer_detect_next_sample_api(h, nullptr, &size);
    check(after_change == -1, "detect after changeselect returns -1", after_change);
    const int64_t seek_after_change = api.demuxer_seek_api(h, 0, tag_ESourceSeekType{}, 0);
    check(seek_after_change == -1, "seek after changeselect returns -1", seek_after_change);
}

void run_sequence(const Sequence& seq, const std::string& mkv, const std::string& dir_path, int subtitle_index,
                  int video_index) {
    const DemuxerApiTable& api = qtest::Api();
    std::string path = mkv;
    if (seq.source == Source::Missing) path = dir_path + "/missing.srt";
    if (seq.source == Source::Directory) path = dir_path;
    qtest::LogCapture log;
    qtest::Instance inst(path);
    check(static_cast<bool>(inst), "create", 0);
    DemuxHandle h = inst.handle();

    uint32_t id = qtest::StreamId(subtitle_index);
    switch (seq.setup) {
    case Setup::SelectedNotStarted:
        check(api.demuxer_add_select_stream_api(h, id, 0) == 1, "select", 0);
        break;
    case Setup::ChangedNotStarted:
        check(api.demuxer_add_select_stream_api(h, id, 0) == 1, "select", 0);
        check(api.demuxer_changeselect_stream_api(h, 0, static_cast<uint32_t>(subtitle_index)) == 1, "changeselect", 0);
        break;
    case Setup::FailedStart:
        check(api.demuxer_add_select_stream_api(h, id, 0) == 1, "select", 0);
        check(api.demuxer_start_api(h) == -1, "start fails", 0);
        break;
    case Setup::StartWithoutSelect:
        id = 0;
        check(api.demuxer_start_api(h) == -1, "start fails", 0);
        break;
    case Setup::StartAfterRefusedSelect:
        id = static_cast<uint32_t>(subtitle_index);
        check(api.demuxer_add_select_stream_api(h, id, 0) == -1, "select refused", 0);
        check(api.demuxer_start_api(h) == -1, "start fails", 0);
        break;
    case Setup::StartOutOfRange:
        id = qtest::StreamId(9);
        check(api.demuxer_add_select_stream_api(h, id, 0) == 1, "select", 0);
        check(api.demuxer_start_api(h) == -1, "start fails", 0);
        break;
    case Setup::StartOnStreamWithoutDecoder:
        id = qtest::StreamId(video_index);
        check(api.demuxer_add_select_stream_api(h, id, 0) == 1, "select", 0);
        check(api.demuxer_start_api(h) == -1, "start fails", 0);
        break;
    }
    run_refused_calls(h, id, log);
    inst.destroy();
    std::_Exit(0);
}

void PrintTo(const Sequence& seq, std::ostream* os) { *os << seq.name; }

class CallOrder : public ::testing::TestWithParam<Sequence> {};

TEST_P(CallOrder, RefusedCallsFailWithoutCrashing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    // Video first: its MPEG-4 part 2 stream has no subtitle decoder, which fails start after
    // the source is open.
    media.layout = "vs";
    media.events = {{1000, 3000, "first", {}}, {4000, 5000, "second", {}}};
    const auto w = fixtures::Write(media, dir.file("cues.mkv"));
    const Sequence seq = GetParam();
    EXPECT_EXIT(run_sequence(seq, w.path, dir.path(), w.subtitle_index, 0), ::testing::ExitedWithCode(0), "")
        << seq.name;
}

const Sequence kSequences[] = {
    {"selected, never started", Source::Matroska, Setup::SelectedNotStarted},
    {"changed, never started", Source::Matroska, Setup::ChangedNotStarted},
    {"missing file", Source::Missing, Setup::FailedStart},
    {"directory", Source::Directory, Setup::FailedStart},
    {"nothing selected", Source::Matroska, Setup::StartWithoutSelect},
    {"id without the mark", Source::Matroska, Setup::StartAfterRefusedSelect},
    {"index out of range", Source::Matroska, Setup::StartOutOfRange},
    {"stream without a subtitle decoder", Source::Matroska, Setup::StartOnStreamWithoutDecoder},
};

INSTANTIATE_TEST_SUITE_P(Sequences, CallOrder, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& param_info) {
                             std::string name;
                             for (const char* p = param_info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// A started instance still reads after the refused calls of another instance: refusals touch
// nothing shared.
TEST(CallOrderAfterStart, AStartedInstanceStillReads) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.events = {{1000, 3000, "first", {}}, {4000, 5000, "second", {}}};
    const auto w = fixtures::Write(media, dir.file("cues.mkv"));
    qtest::Instance refused(dir.file("missing.srt"));
    ASSERT_EQ(refused.select_and_start(0), -1);
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    uint32_t size = 0;
    EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
    EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(refused.handle(), nullptr, &size), -1);
}

} // namespace
