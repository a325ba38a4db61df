// SPDX-License-Identifier: LGPL-2.1-or-later
// The tool's choices: --list, --stream, --charset, --seek, --count and --log.
#include "tool_support.h"

#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace {

using tooltest::RunTool;
using tooltest::Words;

// The text of each line of the text format (after start, end and duration).
std::vector<std::string> Texts(const std::string& out) {
    std::vector<std::string> texts;
    // The columns take 38 characters: 12 for the start, 2 spaces, 12 for the end, 10 for the
    // padded duration and 2 spaces. A line no longer than that yields an empty text, where substr
    // alone would throw on a shorter one.
    for (const std::string& line : tooltest::SplitLines(out)) texts.push_back(line.size() > 38 ? line.substr(38) : "");
    return texts;
}

TEST(ToolOptions, ListShowsEveryStreamAndExits) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media = fixtures::SubRipCues(2, 1000, 500);
    // One letter per stream in index order: audio 0, video 1, subtitles 2 and 3. The second "s" is
    // the extra track added below.
    media.layout = "avss";
    fixtures::Track pictures;
    pictures.codec = fixtures::Codec::DvdSub;
    pictures.events = {{0, 500, "", {{10, 10, 20, 20, fixtures::kSafeColours[0]}}}};
    media.extra_tracks.push_back(pictures);
    const std::string mkv = dir.file("streams.mkv");
    fixtures::Write(media, mkv);

    const tooltest::ToolResult run = RunTool({"--list", mkv});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = tooltest::SplitLines(run.out);
    // The heading and four streams; asserted because the lines are indexed next.
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(Words(lines[0]), (std::vector<std::string>{"stream", "type", "codec", "language", "form"}));
    EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"0", "audio", "mp2", "-"}));
    EXPECT_EQ(Words(lines[2]), (std::vector<std::string>{"1", "video", "mpeg4", "-"}));
    EXPECT_EQ(Words(lines[3]), (std::vector<std::string>{"2", "subtitle", "subrip", "-", "text"}));
    EXPECT_EQ(Words(lines[4]), (std::vector<std::string>{"3", "subtitle", "dvd_subtitle", "-", "picture"}));
}

// An MPEG-TS of one DVB teletext stream, muxed by FFmpeg (whose demuxer knows it by the PMT's
// teletext descriptor), its PES packets of stuffing data units only.
void WriteTeletextTs(const std::string& path) {
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mpegts", path.c_str()), 0);
    AVStream* st = avformat_new_stream(out, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_DVB_TELETEXT;
    st->time_base = {1, 90000};
    av_dict_set(&st->metadata, "language", "deu", 0);
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    for (int i = 0; i < 3; ++i) {
        AVPacket* pkt = av_packet_alloc();
        ASSERT_GE(av_new_packet(pkt, 1 + 4 * 46), 0);
        pkt->data[0] = 0x10;  // EBU data
        for (int unit = 0; unit < 4; ++unit) {
            uint8_t* u = pkt->data + 1 + unit * 46;
            u[0] = 0xFF;  // stuffing
            u[1] = 0x2C;
            std::fill(u + 2, u + 46, 0xFF);
        }
        pkt->pts = pkt->dts = i * 90000;
        pkt->stream_index = 0;
        ASSERT_GE(av_interleaved_write_frame(out, pkt), 0);
        av_packet_free(&pkt);
    }
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

// A teletext stream is listed in the form the plug-in reads it in: text.
TEST(ToolOptions, ListShowsTeletextAsText) {
    qtest::ScratchDir dir;
    const std::string ts = dir.file("teletext.ts");
    WriteTeletextTs(ts);
    const tooltest::ToolResult run = RunTool({"--list", ts});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = tooltest::SplitLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(Words(lines[1]), (std::vector<std::string>{"0", "subtitle", "dvb_teletext", "deu", "text"}));
}

TEST(ToolOptions, StreamPicksAnotherSubtitleStream) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media = fixtures::SubRipCues(2, 1000, 1500);
    media.layout = "vss";
    fixtures::Track other;
    other.events = {{500, 1500, "Other 1", {}}, {2500, 1500, "Other 2", {}}};
    media.extra_tracks.push_back(other);
    const std::string mkv = dir.file("two.mkv");
    fixtures::Write(media, mkv);

    // Without --stream the first subtitle stream is taken, here stream 1 after the video.
    const tooltest::ToolResult first = RunTool({mkv});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(Texts(first.out), (std::vector<std::string>{"Cue 1", "Cue 2"}));
    const tooltest::ToolResult second = RunTool({"--stream", "2", mkv});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(Texts(second.out), (std::vector<std::string>{"Other 1", "Other 2"}));
}

TEST(ToolOptions, CharsetReachesTheDecoder) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    // The strings below are UTF-8 in the source and are stored in the file in this set, so the
    // tool has to decode them back.
    media.charset = "WINDOWS-1251";
    media.events = {{0, 1500, "Привет, мир", {}}, {2000, 1500, "Съешь же ещё этих мягких булок", {}}};
    const std::string mkv = dir.file("cp1251.mkv");
    fixtures::Write(media, mkv);

    const tooltest::ToolResult right = RunTool({"--charset", "WINDOWS-1251", mkv});
    ASSERT_EQ(right.exit_code, 0) << right.err;
    EXPECT_EQ(Texts(right.out), (std::vector<std::string>{"Привет, мир", "Съешь же ещё этих мягких булок"}));
    // Another single-byte set decodes the same bytes to other letters.
    const tooltest::ToolResult other = RunTool({"--charset", "KOI8-R", mkv});
    ASSERT_EQ(other.exit_code, 0) << other.err;
    const std::vector<std::string> texts = Texts(other.out);
    // Guards the index below: the wrong set must still deliver both cues, only with other letters.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0], "Привет, мир");

    // A stand-alone file goes through the plug-in's UTF-8 copy with the set named.
    const std::string srt = dir.file("gbk.srt");
    fixtures::WriteSrtFile(srt, {{0, 1500, "你好，世界！", {}}, {2000, 1500, "春眠不觉晓", {}}}, "GBK");
    const tooltest::ToolResult gbk = RunTool({"--charset", "GBK", srt});
    ASSERT_EQ(gbk.exit_code, 0) << gbk.err;
    EXPECT_EQ(Texts(gbk.out), (std::vector<std::string>{"你好，世界！", "春眠不觉晓"}));
}

// One run of the tool: its arguments without the file, which the loop appends, and the cue texts
// it must print.
struct ReadRow {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> cues;
};

TEST(ToolOptions, SeekAndCountChooseTheSamplesShown) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("cues.mkv");
    fixtures::Write(fixtures::SubRipCues(10, 1000, 500, true), mkv);
    const ReadRow rows[] = {
        {"seek to a cue's start", {"--seek", "4"}, {"Cue 5", "Cue 6", "Cue 7", "Cue 8", "Cue 9", "Cue 10"}},
        // The half-second cue at 7 s is lengthened up to the next one: it shows at 7.2 s.
        {"seek into a lengthened cue", {"--seek=7.2"}, {"Cue 8", "Cue 9", "Cue 10"}},
        {"count", {"--count", "3"}, {"Cue 1", "Cue 2", "Cue 3"}},
        {"count 0", {"--count", "0"}, {}},
        {"seek and count", {"--seek", "2", "--count", "2"}, {"Cue 3", "Cue 4"}},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.push_back(mkv);
        const tooltest::ToolResult run = RunTool(args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Texts(run.out), row.cues);
    }
    const tooltest::ToolResult run = RunTool({"--seek", "5.0", "--count", "1", mkv});
    // The half-second cue is lengthened up to the next one, a second later.
    EXPECT_EQ(tooltest::SplitLines(run.out), (std::vector<std::string>{"00:00:05.000  00:00:06.000    1.000s  Cue 6"}));
}

TEST(ToolOptions, SeekPastTheLastSampleShowsNothing) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("cues.mkv");
    // The cues start at 0, 1 and 2 s, so 100 s lies well past the last.
    fixtures::Write(fixtures::SubRipCues(3, 1000, 500, true), mkv);
    const tooltest::ToolResult run = RunTool({"--seek", "100", mkv});
    // Finding nothing is not a failure: the status stays 0 and the reason goes to stderr.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err_lines(), (std::vector<std::string>{"quobix-dump: stream 1 has no sample at or after 100.000 s"}));
}

TEST(ToolOptions, LogShowsThePluginsLinesOnlyWhenAsked) {
    qtest::ScratchDir dir;
    const std::string mkv = dir.file("cues.mkv");
    // No video is asked for here, so the subtitles are stream 0, and the id logged below is 0x8000
    // + 0 = 32768.
    fixtures::Write(fixtures::SubRipCues(2, 1000, 500), mkv);
    const tooltest::ToolResult quiet = RunTool({mkv});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.err, "");
    const tooltest::ToolResult logged = RunTool({"--log", mkv});  // stream 0: id 0x8000
    EXPECT_EQ(logged.exit_code, 0);
    // The log goes to stderr alone and must leave the cues on stdout as they were.
    EXPECT_EQ(logged.out, quiet.out);
    const std::vector<std::string> lines = logged.err_lines();
    // Compares whole lines, so extra text around the message would fail; other log lines may come
    // before or after it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Quobix]Start api successful"), lines.end()) << logged.err;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Quobix]add select stream id32768"), lines.end()) << logged.err;
}

}  // namespace

namespace {

// The plug-in answers -1 for a packet its decoder refuses as it does at the end; the tool tells
// them apart and reads on, so one bad cue does not hide the rest of the stream.
TEST(ToolOptions, UndecodablePacketsAreSkippedAndCounted) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.container = fixtures::Container::Mp4;
    media.codec = fixtures::Codec::MovText;
    // The event texts are the packets' own bytes, starting with a two-byte big-endian length.
    // "plain one" is 9 bytes, so its packet is 11 long. The lengths are given to std::string
    // because the leading zero byte would otherwise end the string at once.
    media.raw_packets = true;
    // A two-byte mov_text sample is the empty one (length 0): FFmpeg's decoder refuses one that
    // claims five bytes of text.
    media.events = {{0, 1500, std::string("\0\x09plain one", 11), {}},
                    {2000, 1500, std::string("\0\x05", 2), {}},
                    {4000, 1500, std::string("\0\x09plain two", 11), {}}};
    const std::string mp4 = dir.file("broken.mp4");
    fixtures::Write(media, mp4);

    const tooltest::ToolResult run = RunTool({mp4});
    EXPECT_EQ(run.exit_code, 0);
    // The cue after the refused packet shows that reading went on.
    EXPECT_EQ(Texts(run.out), (std::vector<std::string>{"plain one", "plain two"}));
    ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("1 packet(s) of stream 0 did not decode"), std::string::npos) << run.err;
    // The line also points to --charset, since a wrong set is another cause of failed decoding.
    EXPECT_NE(run.err.find("--charset"), std::string::npos) << run.err;
}

// A wrong set costs the characters it cannot read, not their cue.
TEST(ToolOptions, CharsetNamesTheSetOfTheText) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    // The accented letter, C3 A9 in the source, is stored as the single byte E9.
    media.charset = "ISO-8859-1";
    media.events = {{0, 1500, "plain one", {}}, {2000, 1500, "caf\xC3\xA9", {}}, {4000, 1500, "plain two", {}}};
    const std::string mkv = dir.file("latin1.mkv");
    fixtures::Write(media, mkv);

    const tooltest::ToolResult wrong = RunTool({"--charset", "UTF-8", mkv});
    // In UTF-8, E9 opens a three-byte sequence that never comes, so that byte alone turns into EF
    // BF BD, the replacement character, and "caf" survives.
    EXPECT_EQ(Texts(wrong.out), (std::vector<std::string>{"plain one", "caf\xEF\xBF\xBD", "plain two"}));
    // A replaced character does not count as a packet that failed to decode, so nothing is
    // reported.
    EXPECT_EQ(wrong.err, "");

    const tooltest::ToolResult right = RunTool({"--charset", "ISO-8859-1", mkv});
    // With the right set, E9 comes back as C3 A9, since the output is UTF-8 whatever the input
    // was.
    EXPECT_EQ(Texts(right.out), (std::vector<std::string>{"plain one", "caf\xC3\xA9", "plain two"}));
    EXPECT_EQ(right.err, "");
}

}  // namespace
