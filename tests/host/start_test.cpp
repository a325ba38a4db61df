// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting an instance: what start sets up, and each way it fails with its log lines.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include "record.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>
#include <vector>

using fixtures::Codec;
using qtest::Api;

namespace {

// Runs start, stream selection and sample delivery on media files written to a scratch directory,
// and checks return values, log lines and the plug-in's own state. A test writes its file, opens
// an Instance on the path, selects a stream and starts; start also detects the first sample, so a
// fetch can follow at once and further samples come through demuxer_detect_next_sample_api.
// Internal fields are read through Record, which casts the opaque handle to demux_plugin_s without
// a check, so record.h has to match the plug-in under test. The handle belongs to the Instance,
// and the record must not be used after it.
demux_plugin_s* Record(const qtest::Instance& inst) { return static_cast<demux_plugin_s*>(inst.handle()); }

// Each letter of layout is one stream, in file order: "avsv" puts audio at 0, video at 1 and 3,
// and the subtitle at 2, the numbers the tests select by. The file name is fixed, so a second call
// in the same directory would replace the first file. Events are start and duration in
// milliseconds, then the text.
fixtures::Written WriteSubRip(const qtest::ScratchDir& dir, const std::string& layout,
                              std::vector<fixtures::Event> events = {{1000, 2000, "one", {}}}) {
    fixtures::MediaSpec media;
    media.layout = layout;
    media.events = std::move(events);
    return fixtures::Write(media, dir.file("in.mkv"));
}

TEST(Start, FailuresLogTheirLineThenFailed) {
    qtest::ScratchDir dir;
    auto w = WriteSubRip(dir, "avsv");
    // A subtitle stream is declared but gets no events, so it can be selected and the failure
    // comes later, when start looks for a first sample and reaches the end of the file.
    auto empty = fixtures::Write([] { fixtures::MediaSpec s; s.layout = "vs"; s.duration_ms = 3000; return s; }(),
                                 dir.file("empty.mkv"));
    // The file exists and can be read, but its content is one repeated byte; opening fails on what
    // it holds and logs the same line as a missing path.
    qtest::WriteFile(dir.file("garbage.mkv"), std::string(4096, '\x5a'));
    struct Row {
        const char* name;
        std::string path;
        int select; // -1: start without selecting
        std::wstring line;
    };
    const Row rows[] = {
        {"missing file", dir.file("nope.mkv"), 0, L"[Quobix]Open input error"},
        {"garbage", dir.file("garbage.mkv"), 0, L"[Quobix]Open input error"},
        {"not selected", w.path, -1, L"[Quobix]Start api stream id error:-1"},
        {"audio stream", w.path, 0, L"[Quobix]Start api stream id error:0"},
        {"video stream", w.path, 1, L"[Quobix]Start api stream id error:1"},
        // Four streams, one of them video: 4-12 are its caption services (mpeg4 carries none).
        {"a caption service of video without captions", w.path, 9, L"[Quobix]Start api stream id error:9"},
        {"beyond the caption services", w.path, 13, L"[Quobix]Start api stream id error:13"},
        {"stream without events", empty.path, empty.subtitle_index,
         L"[Quobix]Read frame eof ,errnum = -1 \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qtest::Instance inst(row.path);
        // Declared after the instance, so lines logged while the instance was created do not count
        // towards the start under test.
        qtest::LogCapture log;
        int32_t r;
        if (row.select < 0) {
            r = Api().demuxer_start_api(inst.handle());
        } else {
            r = inst.select_and_start(row.select);
        }
        EXPECT_EQ(r, -1);
        const auto texts = log.texts();
        // The specific line and the closing one make two. This has to be an ASSERT, because back()
        // and the size() - 2 index below would read outside a shorter vector.
        ASSERT_GE(texts.size(), 2u) << log.dump();
        // The specific line may stand anywhere, since other lines can come between it and the
        // closing one, whose place is fixed.
        EXPECT_NE(std::find(texts.begin(), texts.end(), row.line), texts.end()) << log.dump();
        EXPECT_EQ(texts.back(), L"[Quobix]Start api Failed \n");
        EXPECT_EQ(log.count(L"[Quobix]Start api successful \n"), 0);
        // Wrapping the literal in std::string compares characters; two const char* would compare
        // addresses. In this row the failure passes through the detection step, which adds its own
        // line just before the closing one.
        if (row.name == std::string("stream without events")) {
            EXPECT_EQ(texts[texts.size() - 2], L"[Quobix]Start demuxer_detect_next_sample_api Failed \n");
        }
    }
}

TEST(Start, UndecodablePacketsFailTheFirstDetection) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.container = fixtures::Container::Mp4;
    media.codec = Codec::MovText;
    // The event's text is written as the packet itself. A mov_text sample opens with a two-byte
    // big-endian length, so these bytes announce five bytes of text and none follow. The explicit
    // size of 2 is needed because the literal begins with a NUL.
    media.raw_packets = true;
    // A two-byte mov_text sample must be the empty one: FFmpeg's decoder refuses this one.
    media.events = {{1000, 2000, std::string("\0\x05", 2), {}}};
    auto w = fixtures::Write(media, dir.file("broken.mp4"));
    qtest::Instance inst(w.path);
    qtest::LogCapture log;
    EXPECT_EQ(inst.select_and_start(w.subtitle_index), -1);
    // has() is given the format string with %d still in it, whereas texts() in the test above
    // yields the finished line with the number filled in.
    EXPECT_TRUE(log.has(L"[Quobix] decode failed ,errnum = %d \n")) << log.dump();
    EXPECT_TRUE(log.has(L"[Quobix]Start demuxer_detect_next_sample_api Failed \n"));
}

TEST(Start, ReadsOnlyTheSelectedStreamAndFindsTheFirstVideoStream) {
    qtest::ScratchDir dir;
    auto w = WriteSubRip(dir, "avsv");
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(2), 1);
    demux_plugin_s* rec = Record(inst);
    // Streams 1 and 3 are both video, so 1 shows that the first one is kept. It is only noted: its
    // packets are discarded like the others.
    EXPECT_EQ(rec->video_stream_index, 1);
    AVStream* const* st = rec->format_ctx->streams;
    EXPECT_EQ(st[0]->discard, AVDISCARD_ALL);
    EXPECT_EQ(st[1]->discard, AVDISCARD_ALL);
    EXPECT_EQ(st[2]->discard, AVDISCARD_DEFAULT);
    EXPECT_EQ(st[3]->discard, AVDISCARD_ALL);
    // A SubRip event line carries eight fields before its text.
    EXPECT_EQ(rec->ass_field_count, 8);
    EXPECT_EQ(rec->codec_ctx->extradata, nullptr);
    // The 0 is not the file's stream number: stream 0 is audio here, yet the info describes the
    // selected subtitle stream.
    StreamInfo* info = Api().getstreaminfo_api(inst.handle(), 0);
    // The code is stored lowest byte first: 0x74 't', 0x65 'e', 0x78 'x', 0x74 't'.
    EXPECT_EQ(info->fourcc, 0x74786574u); // "text"
    EXPECT_EQ(info->sample_kind, kSampleKindText);
}

TEST(Start, AssDecoderGetsAPaddedPrivateExtradataCopy) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.codec = Codec::Ass;
    media.events = {{1000, 2000, "Hi, there", {}}};
    auto w = fixtures::Write(media, dir.file("a.mkv"));
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    demux_plugin_s* rec = Record(inst);
    const AVCodecParameters* par = rec->format_ctx->streams[w.subtitle_index]->codecpar;
    // With empty extradata the comparisons below would hold without proving anything.
    ASSERT_GT(par->extradata_size, 0);
    // The decoder context frees its extradata when it is freed itself, and the format context does
    // the same for the stream's parameters. A shared pointer would be freed twice.
    ASSERT_NE(rec->codec_ctx->extradata, par->extradata);
    EXPECT_EQ(rec->codec_ctx->extradata_size, par->extradata_size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec->codec_ctx->extradata), par->extradata_size),
              std::string(reinterpret_cast<char*>(par->extradata), par->extradata_size));
    // FFmpeg's readers may run past the end of the data, so it requires this many zeroed bytes
    // after it. They are not counted in extradata_size.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) {
        ASSERT_EQ(rec->codec_ctx->extradata[par->extradata_size + i], 0) << i;
    }
    // The usual Format line has nine fields before Text; the decoded line has eight.
    EXPECT_EQ(rec->ass_field_count, 8);
    // Pictures larger than any subtitle canvas are refused by the decoder, not allocated.
    EXPECT_EQ(rec->codec_ctx->max_pixels, int64_t{8192} * 8192);
    // UTF-8 is not handed to the decoder: recoding it to itself would change nothing.
    EXPECT_STREQ(rec->charenc, "UTF-8");
    EXPECT_EQ(rec->codec_ctx->sub_charenc, nullptr);
}

// No set is ever handed to the decoder: plain text packets are converted before it sees them
// (UTF-8 only checked), framed ones (mov_text) and pictures go as they are.
TEST(Start, TextPacketsAreConvertedBeforeTheDecoder) {
    qtest::ScratchDir dir;
    // Event texts are given in UTF-8; charset names the set they are stored in, so the packets in
    // this file are GBK bytes.
    fixtures::MediaSpec gbk;
    gbk.charset = "GBK";
    gbk.events = {{1000, 2000, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", {}},
                  {4000, 2000, "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95\xE6\xB5\x8B\xE8\xAF\x95"
                               "\xE3\x80\x82\xE8\xBF\x99\xE6\x98\xAF\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C", {}}};
    const auto mkv = fixtures::Write(gbk, dir.file("gbk.mkv"));
    const auto mp4 = fixtures::Write(fixtures::MovTextMp4(), dir.file("m.mp4"));
    const auto pgs = fixtures::Write(fixtures::BitmapEvents(Codec::Pgs, 2, 720, 576), dir.file("p.mkv"));
    // charset is what the user names, null for none. conversion picks the check made on the first
    // sample and is not compared with a field of the record; charenc is the name the record must
    // hold.
    struct Row {
        const char* name;
        const fixtures::Written* file;
        const wchar_t* charset;
        int32_t conversion;
        const char* charenc;
    };
    // The name is kept as the user typed it, so "utf8" stays "utf8". Detection answers GB18030,
    // which extends GBK and so yields the same text. For mov_text the named set is passed over and
    // the record says UTF-8.
    const Row rows[] = {
        {"UTF-8 given", &mkv, L"UTF-8", kTextUtf8Checked, "UTF-8"},
        {"UTF8 given", &mkv, L"utf8", kTextUtf8Checked, "utf8"},
        {"GBK given", &mkv, L"GBK", kTextConverted, "GBK"},
        {"GBK detected", &mkv, nullptr, kTextConverted, "GB18030"},
        {"mov_text, a set given", &mp4, L"WINDOWS-1251", kTextAsRead, "UTF-8"},
        {"mov_text", &mp4, nullptr, kTextAsRead, "UTF-8"},
        {"PGS", &pgs, nullptr, kTextAsRead, ""},
    };
    // The escape is a backslash and an 'n', two characters, which end a delivered text sample.
    const std::string first_cue = gbk.events[0].text + "\\n";
    const std::string replacement = "\xEF\xBF\xBD";
    std::string mov_text_first;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qtest::Instance inst(row.file->path, row.charset);
        ASSERT_EQ(inst.select_and_start(row.file->subtitle_index), 1);
        demux_plugin_s* rec = Record(inst);
        EXPECT_EQ(rec->codec_ctx->sub_charenc, nullptr);
        // In this mode FFmpeg would recode the packets itself, a second conversion on top of the
        // one already made.
        EXPECT_NE(rec->codec_ctx->sub_charenc_mode, FF_SUB_CHARENC_MODE_PRE_DECODER);
        EXPECT_STREQ(rec->charenc, row.charenc);
        // What the conversion did shows in the first sample: GBK bytes checked as UTF-8 are
        // repaired with U+FFFD, converted from GBK they are the cue; framed and picture packets
        // reach the decoder as they were read, whatever set the user named.
        const qtest::Sample first = qtest::Fetch(inst.handle(), qtest::StreamId(row.file->subtitle_index));
        switch (row.conversion) {
        case kTextUtf8Checked:
            EXPECT_NE(first.text.find(replacement), std::string::npos) << first.text;
            break;
        case kTextConverted:
            EXPECT_EQ(first.text, first_cue);
            break;
        default:
            if (row.file == &mp4) {
                // The first mov_text row, with a set named, supplies the reference; the row
                // without one must then give the same text, which shows that the name had no
                // effect.
                if (mov_text_first.empty()) mov_text_first = first.text;
                EXPECT_EQ(first.text, mov_text_first);
                EXPECT_EQ(first.text.find(replacement), std::string::npos);
            } else {
                EXPECT_EQ(first.kind, kSampleKindPicture);
            }
        }
    }
}

TEST(Start, ASecondStartIsRefusedAndChangesNothing) {
    qtest::ScratchDir dir;
    auto w = WriteSubRip(dir, "s", {{1000, 2000, "one", {}}, {4000, 2000, "two", {}}});
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    demux_plugin_s* rec = Record(inst);
    AVFormatContext* fmt = rec->format_ctx;
    AVCodecContext* dec = rec->codec_ctx;
    qtest::LogCapture log;
    EXPECT_EQ(Api().demuxer_start_api(inst.handle()), -1);
    // A refused second start logs a single line, unlike the failed starts above, which log at
    // least two.
    EXPECT_EQ(log.entries().size(), 1u) << log.dump();
    EXPECT_EQ(rec->format_ctx, fmt);
    EXPECT_EQ(rec->codec_ctx, dec);
    // Both cues still arrive, the first included, so the refused call neither dropped the waiting
    // sample nor moved the reading position.
    auto got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "one\\n");
}

TEST(Start, StreamChangeIsCheckedAgainstTheOpenSource) {
    qtest::ScratchDir dir;
    auto w = WriteSubRip(dir, "vs");
    qtest::Instance inst(w.path);
    // Before start the value is stored as given; start checks it.
    EXPECT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 7, 3), 1);
    // The third argument is the one stored. The second, 7, leaves no trace in sub_stream_id.
    EXPECT_EQ(Record(inst)->sub_stream_index, 3);
    EXPECT_EQ(Record(inst)->sub_stream_id, 0u);
    ASSERT_EQ(inst.select_and_start(1), 1);
    // The file has streams 0 and 1, so 2 is just past the end, and 0xFFFFFFFF would be -1 if taken
    // as signed. Both are refused and the selection stays at 1.
    EXPECT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, 2), -1);
    EXPECT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, 0xFFFFFFFFu), -1);
    EXPECT_EQ(Record(inst)->sub_stream_index, 1);
    EXPECT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, 1), 1);
}

// The stream selected after start is read from where reading stands, the one before discarded.
TEST(Start, AStreamChangedToIsReadTheOneBeforeDiscarded) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    // The second 's' is the extra track. By time the cues alternate: A1 at 1 s, B1 at 2 s, A2 at 5
    // s, B2 at 6 s. Changing after A1 therefore leaves all three B cues ahead, while A2 and A3
    // must no longer appear.
    media.layout = "avss";
    media.events = {{1000, 500, "A1", {}}, {5000, 500, "A2", {}}, {9000, 500, "A3", {}}};
    fixtures::Track other;
    other.events = {{2000, 500, "B1", {}}, {6000, 500, "B2", {}}, {10000, 500, "B3", {}}};
    media.extra_tracks.push_back(other);
    auto w = fixtures::Write(media, dir.file("two.mkv"));
    // A set given: start samples nothing ahead, so reading stands right after the first cue.
    qtest::Instance inst(w.path, L"UTF-8");
    ASSERT_EQ(inst.select_and_start(w.subtitle_index), 1);
    EXPECT_EQ(qtest::Fetch(inst.handle(), inst.stream_id()).text, "A1\\n");
    const int b = w.extra_indexes[0];
    ASSERT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 0, static_cast<uint32_t>(b)), 1);
    AVStream* const* st = Record(inst)->format_ctx->streams;
    EXPECT_EQ(st[w.subtitle_index]->discard, AVDISCARD_ALL);
    EXPECT_EQ(st[b]->discard, AVDISCARD_DEFAULT);
    EXPECT_EQ(st[w.audio_indexes[0]]->discard, AVDISCARD_ALL);
    EXPECT_EQ(st[w.video_indexes[0]]->discard, AVDISCARD_ALL);
    std::vector<std::string> texts;
    // Detection moves to the next sample and fetching reads it, so the two alternate until
    // detection stops returning 1 at the end of the file.
    for (uint32_t size = 0; Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size) == 1;) {
        texts.push_back(qtest::Fetch(inst.handle(), inst.stream_id()).text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"B1\\n", "B2\\n", "B3\\n"}));
}

TEST(Delivery, RefusalsWriteNothing) {
    qtest::ScratchDir dir;
    auto w = WriteSubRip(dir, "s", {{1000, 2000, "only", {}}});
    qtest::Instance inst(w.path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    char buf[64];
    // The filler shows which bytes a call has written: none after a refusal, and exactly text_size
    // after a delivery.
    std::memset(buf, 'x', sizeof buf);
    MEDIA_FRAME host{};
    host.data[0] = reinterpret_cast<uint8_t*>(buf);
    MEDIA_FRAME* ptr = nullptr;
    EXPECT_EQ(Api().demuxer_get_sample_api(inst.handle(), &host, inst.stream_id() + 1), -1);
    EXPECT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &ptr, inst.stream_id() + 1), -1);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(buf[0], 'x');

    // The refused calls did not use up the sample; it is still there under the right id.
    ASSERT_EQ(Api().demuxer_get_sample_api(inst.handle(), &host, inst.stream_id()), 1);
    EXPECT_EQ(std::string(buf, 7), "only\\nx"); // text_size bytes, no terminator
    EXPECT_EQ(host.text_size, 6);
    EXPECT_EQ(host.kind, kSampleKindText);
    MEDIA_FRAME* a = nullptr;
    MEDIA_FRAME* b = nullptr;
    // This form hands out a pointer instead of filling the caller's buffer. Fetching does not
    // advance, so repeated calls return the same frame.
    ASSERT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &a, inst.stream_id()), 1);
    ASSERT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &b, inst.stream_id()), 1);
    EXPECT_EQ(a, b);

    // 77 is an arbitrary mark: at the end of the file the size must be left as the caller set it.
    uint32_t size = 77;
    qtest::LogCapture log;
    EXPECT_EQ(Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size), -1);
    EXPECT_EQ(size, 77u);
    EXPECT_TRUE(log.has(L"[Quobix]Read frame eof ,errnum = %d \n"));
    // Once detection has run into the end, the last sample is no longer delivered either, even
    // under the right id.
    EXPECT_EQ(Api().demuxer_get_sample_api(inst.handle(), &host, inst.stream_id()), -1);
    EXPECT_EQ(Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &ptr, inst.stream_id()), -1);
}

} // namespace
