// SPDX-License-Identifier: LGPL-2.1-or-later
// Text streams end to end: start, the primed sample, every further sample, times, durations,
// the text bytes and the byte count, on files FFmpeg muxed.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include "record.h"

#include "Host/Velk_Log/VelkLogHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;
using fixtures::Event;
using qtest::Api;
using qtest::kTicksPerMs;

namespace {

// Times are in milliseconds and are scaled by kTicksPerMs when compared. The text is the whole
// sample text, so it includes the two characters, backslash and n, that end each cue.
struct Expected {
    int64_t start_ms;
    int64_t duration_ms;
    std::string text;
};

// The size check comes first because the loop indexes got by want's positions. A failed ASSERT
// leaves this helper only, so the calling test goes on to its next line.
void ExpectSamples(const std::vector<qtest::Sample>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].kind, kSampleKindText);
        EXPECT_EQ(got[i].start, want[i].start_ms * kTicksPerMs);
        EXPECT_EQ(got[i].duration, want[i].duration_ms * kTicksPerMs);
        EXPECT_EQ(got[i].text, want[i].text);
        // The byte count is the text's length plus 512, checked from the second sample on:
        // "short\\n" is 7 characters and must report 519.
        if (i > 0) {
            EXPECT_EQ(got[i].size_out, got[i].text.size() + 512);
        }
    }
}

// The file name is fixed, so one scratch directory serves one call; a second call would write to
// the same path. The container is left at MediaSpec's default.
fixtures::Written WriteMkv(const qtest::ScratchDir& dir, Codec codec, std::vector<Event> events,
                           const std::string& charset = "UTF-8", const std::string& layout = "s") {
    fixtures::MediaSpec media;
    media.codec = codec;
    media.events = std::move(events);
    media.charset = charset;
    media.layout = layout;
    return fixtures::Write(media, dir.file("in.mkv"));
}

// The five cues cover both sides of the duration rule: 1000 ms is still lengthened to 2000, while
// 1001 ms is kept as it is. The first cue's 3000 ms is what the cue with no duration inherits, so
// their order matters. The texts also show tags turned into override codes, an entity decoded and
// a line break turned into \N.
TEST(TextPipeline, SubRipInMatroskaKeepsTextDropsFieldsAndFixesDurations) {
    qtest::ScratchDir dir;
    auto w = WriteMkv(dir, Codec::SubRip,
                      {{1000, 3000, "Hello, <i>world</i>\nsecond line", {}},
                       {5000, 0, "no duration &amp; <b>bold</b>", {}},
                       {9000, 500, "short", {}},
                       {12000, 1000, "one second", {}},
                       {15000, 1001, "just over", {}}});
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    ExpectSamples(qtest::ReadAll(inst), {
        {1000, 3000, "Hello, {\\i1}world{\\i0}\\Nsecond line\\n"},
        {5000, 3000, "no duration & {\\b1}bold{\\b0}\\n"}, // keeps the previous duration
        {9000, 2000, "short\\n"},                         // a second or less becomes two
        {12000, 2000, "one second\\n"},
        {15000, 1001, "just over\\n"},
    });
}

// An event's own fields are separated by commas too, so only the leading ones may be cut. The
// second text holds an empty field between two commas, which a search for the last separator or
// the last ",," would cut through.
TEST(TextPipeline, AssEventsKeepCommasOfTheirText) {
    qtest::ScratchDir dir;
    auto w = WriteMkv(dir, Codec::Ass,
                      {{2000, 4000, "Hi, there", {}}, {7000, 3000, "a,b,,c {\\i1}x{\\i0}\\Ny", {}}});
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    ExpectSamples(qtest::ReadAll(inst),
                  {{2000, 4000, "Hi, there\\n"}, {7000, 3000, "a,b,,c {\\i1}x{\\i0}\\Ny\\n"}});
    StreamInfo* info = Api().getstreaminfo_api(inst.handle(), 0);
    EXPECT_EQ(info->sample_kind, kSampleKindText);
    EXPECT_EQ(info->fourcc, 0x20737361u); // "ass "
}

// The events are UTF-8 here, the file is written in GBK, and the samples must come back as the
// same UTF-8 bytes, whether the set is detected or named.
TEST(TextPipeline, GbkSubRipInMatroskaIsDetectedOrTakenFromTheUser) {
    qtest::ScratchDir dir;
    const std::vector<Event> events = {
        {1000, 2500, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", {}},
        {4000, 2500, "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95\xE6\xB5\x8B\xE8\xAF\x95"
                     "\xE3\x80\x82\xE8\xBF\x99\xE6\x98\xAF\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C", {}},
    };
    auto w = WriteMkv(dir, Codec::SubRip, events, "GBK");
    const std::vector<Expected> want = {{1000, 2500, events[0].text + "\\n"},
                                        {4000, 2500, events[1].text + "\\n"}};
    // The cast gives both list elements the same type; a bare nullptr beside a wide string would
    // leave the loop's list type undeducible.
    for (const wchar_t* charset : {static_cast<const wchar_t*>(nullptr), L"GBK"}) {
        SCOPED_TRACE(charset ? "user GBK" : "detected");
        qtest::LogCapture log;
        qtest::Instance inst(w.path, charset);
        ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1) << log.dump();
        ExpectSamples(qtest::ReadAll(inst), want);
        // Each run must log one of these two lines and not the other, which shows which path chose
        // the character set.
        EXPECT_EQ(log.has(L"[Quobix]Start api DetectTextCharEnc:%ls \n"), charset == nullptr);
        EXPECT_EQ(log.has(L"[Quobix]Start api use user input charenc =%ls \n"), charset != nullptr);
    }
}

TEST(TextPipeline, MovTextInMp4) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media = fixtures::MovTextMp4();
    auto w = fixtures::Write(media, dir.file("in.mp4"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    auto got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), w.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].start, w.events[i].start_ms * kTicksPerMs);
        // A find result of 0 means the sample begins with the cue's text; what follows it is left
        // open. The ",," check below holds only while the fixture's own texts contain no double
        // comma.
        EXPECT_EQ(got[i].text.find(w.events[i].text), 0u) << got[i].text;
        EXPECT_EQ(got[i].text.find(",,"), std::string::npos) << "leading fields left in";
    }
    EXPECT_EQ(Api().getstreaminfo_api(inst.handle(), 0)->fourcc, 0x7874766du); // "mvtx"
}

TEST(TextPipeline, SrtFileGoesThroughATemporaryCopyThatIsGoneAfterStart) {
    qtest::ScratchDir dir;
    qtest::ScopedTmpDir tmp;
    const std::string path = dir.file("film.Srt");
    fixtures::WriteSrtFile(path, {{500, 2500, "caf\xC3\xA9 <i>au lait</i>", {}}, {4000, 3000, "fin", {}}},
                           "WINDOWS-1252");

    // Seen from the log sink, which runs inside start: the copy exists while the source is opened.
    struct Probe {
        qtest::ScopedTmpDir* tmp;
        std::vector<std::string> during_open;
        std::wstring copy_path;
    } probe{&tmp, {}, {}};
    // The sink captures nothing and reaches the probe through the user pointer.
    VelkLogSetSink(
        [](const wchar_t* format, const wchar_t* text, void* user) {
            auto* p = static_cast<Probe*>(user);
            if (std::wstring(format) == L"[Quobix]Start api open file :%ls \n") {
                p->during_open = p->tmp->entries();
                // The 29 characters skipped are the message up to and including its colon. The
                // rest still ends in the format's space and newline, so the path is later compared
                // by its beginning only.
                p->copy_path = std::wstring(text).substr(29);
            }
        },
        &probe);
    qtest::Instance inst(path, L"WINDOWS-1252");
    const int32_t started = inst.select_and_start(0);
    // The sink is replaced before the first ASSERT, since a failing one returns and would leave
    // the log holding a pointer to the dead probe.
    VelkLogSetSink([](const wchar_t*, const wchar_t*, void*) {}, nullptr);
    ASSERT_EQ(started, 1);
    ASSERT_EQ(probe.during_open.size(), 1u);
    EXPECT_EQ(probe.during_open[0].substr(probe.during_open[0].size() - 4), ".srt");
    // rfind with position 0 can match only at the start, so this tests that the copy lies in the
    // temporary directory.
    EXPECT_EQ(probe.copy_path.rfind(qtest::Widen(tmp.path()), 0), 0u);
    EXPECT_TRUE(tmp.entries().empty()) << "the copy's name must be gone after start";

    ExpectSamples(qtest::ReadAll(inst), {{500, 2500, "caf\xC3\xA9 {\\i1}au lait{\\i0}\\n"},
                                         {4000, 3000, "fin\\n"}});
    // With the name already gone and every sample read, a seek to 0 must still land on the first
    // cue, so the open source cannot depend on the path.
    EXPECT_EQ(Api().demuxer_seek_api(inst.handle(), 0, 0, 0), 500 * kTicksPerMs);
    inst.destroy();
    EXPECT_TRUE(tmp.entries().empty());
}

} // namespace

namespace {

// Start's detection keeps the packets it sampled for reading instead of rewinding: reading must
// go on exactly as from the start of the stream, as it does when the user names the set and
// nothing is sampled.
TEST(TextPipeline, DetectionAtStartLosesAndRepeatsNoPacket) {
    qtest::ScratchDir dir;
    std::vector<Event> cues;
    // Cue i starts at 1000 + 1500 * i ms, so cue 20 is at 31,000 ms and cue 25 at 38,500 ms.
    for (int i = 0; i < 30; ++i) cues.push_back({1000 + i * 1500, 1000, "cue " + std::to_string(i), {}});
    struct Row {
        const char* name;
        Container container;
        Codec codec;
        const char* layout;
        const char* file;
    };
    const Row rows[] = {
        {"subrip beside video", Container::Matroska, Codec::SubRip, "vs", "s.mkv"},
        {"ass", Container::Matroska, Codec::Ass, "avs", "a.mkv"},
        {"mov_text", Container::Mp4, Codec::MovText, "vs", "m.mp4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::MediaSpec media;
        media.container = row.container;
        media.codec = row.codec;
        media.layout = row.layout;
        media.events = cues;
        auto w = fixtures::Write(media, dir.file(row.file));

        qtest::LogCapture log;
        qtest::Instance detected(w.path);
        ASSERT_EQ(detected.select_and_start(w.subtitle_index), 1);
        // mov_text is not sampled at all: its packets are UTF-8 inside binary records.
        EXPECT_EQ(log.has(L"[Quobix]Start api DetectTextCharEnc:%ls \n"), row.codec != Codec::MovText);
        // Started after the log check above, so that check sees only the detecting instance's
        // lines.
        qtest::Instance given(w.path, L"UTF-8");
        ASSERT_EQ(given.select_and_start(w.subtitle_index), 1);

        const auto a = qtest::ReadAll(detected);
        const auto b = qtest::ReadAll(given);
        ASSERT_EQ(a.size(), b.size());
        // The lower bound keeps two equally short reads from passing as equal; more samples than
        // cues are allowed.
        EXPECT_GE(a.size(), cues.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].start, b[i].start);
            EXPECT_EQ(a[i].duration, b[i].duration);
            EXPECT_EQ(a[i].text, b[i].text);
        }
        // A seek drops what was read ahead (the first 20 cues) and reads from the new position:
        // the cues that follow are the target's, not the queued ones.
        qtest::Instance seeked(w.path);
        ASSERT_EQ(seeked.select_and_start(w.subtitle_index), 1);
        const int64_t target = cues[25].start_ms * kTicksPerMs;
        EXPECT_LE(Api().demuxer_seek_api(seeked.handle(), target, 0, 0), target);
        const auto after = qtest::ReadAll(seeked);
        ASSERT_FALSE(after.empty());
        // The backward seek may land before cue 25, but a leftover from the queue would start at
        // 29,500 ms (cue 19) at the latest and fail here.
        EXPECT_GE(after.front().start, cues[20].start_ms * kTicksPerMs);
        EXPECT_EQ(after.back().text, a.back().text);
    }
}

// The buffer a long cue grew stays: a shorter cue after it finds every byte past its own text
// zero, up to the buffer's end, as if the whole buffer had been cleared for it.
TEST(TextPipeline, AShortCueAfterALongOneLeavesTheRestOfTheBufferZero) {
    qtest::ScratchDir dir;
    auto w = WriteMkv(dir, Codec::SubRip,
                      {{1000, 2000, std::string(5000, 'x'), {}}, {4000, 2000, "hi", {}}, {7000, 2000, "yo", {}}});
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    const demux_plugin_s* rec = static_cast<demux_plugin_s*>(inst.handle());
    // Start has already primed the 5000-character cue, so this is the size after growth.
    const int32_t grown = rec->sample_buf_size;
    ASSERT_GT(grown, 5000);
    for (const char* text : {"hi\\n", "yo\\n"}) {
        SCOPED_TRACE(text);
        uint32_t size = 0;
        ASSERT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), 1);
        EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, text);
        ASSERT_EQ(rec->sample_buf_size, grown);
        // Both texts are 4 characters long, hence the offset; a text of another length needs
        // another one. The explicit length keeps the zeros in the string instead of ending it at
        // the first.
        const std::string rest(reinterpret_cast<const char*>(rec->sample_buf) + 4, static_cast<size_t>(grown - 4));
        EXPECT_EQ(rest, std::string(static_cast<size_t>(grown - 4), '\0'));
    }
}

} // namespace
