// SPDX-License-Identifier: LGPL-2.1-or-later
// One row per reader and form it serves: the stream's announcement, the first samples with their
// times, and where a seek lands. A new reader, or a new form of an existing one, is a fixture and
// a row here.
#include "fixtures/captioned_video.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Container;
using fixtures::Event;
using qtest::kTicksPerMs;

namespace {

// A picture sample stands as this text in the expectations.
const std::string kPicture = "[picture]";

struct Cue {
    int64_t start_ms;
    int64_t duration_ms;
    std::string text; // with the "\n" the plug-in ends every line with, or kPicture
};

struct Source {
    std::string path;
    int stream = 0;
};

struct ReaderRow {
    const char* name;
    const char* reader; // the reader that serves the row (kReaders in readers/reader.h)
    std::function<Source(const qtest::ScratchDir&)> make;
    const char* fourcc;
    std::vector<Cue> first; // the primed sample and the ones after it
    int64_t seek_ms;        // a seek to here ...
    Cue landed;             // ... detects this sample
};

const std::vector<Event> kCues = {
    {1000, 2500, "one", {}}, {5000, 2500, "two", {}}, {9000, 2500, "three", {}}};

Event Picture(int64_t start_ms) { return {start_ms, 0, "", {{10, 10, 40, 20, fixtures::kSafeColours[0]}}}; }
Event Clear(int64_t start_ms) { return {start_ms, 0, "", {}}; }

Source Muxed(const qtest::ScratchDir& dir, fixtures::MediaSpec media, const std::string& name) {
    const fixtures::Written w = fixtures::Write(media, dir.file(name));
    return {w.path, w.subtitle_index};
}

fixtures::MediaSpec TextMedia(Container container, Codec codec, const std::string& layout = "s") {
    fixtures::MediaSpec media;
    media.container = container;
    media.codec = codec;
    media.layout = layout;
    media.events = kCues;
    return media;
}

fixtures::MediaSpec PictureMedia(Container container, Codec codec) {
    fixtures::MediaSpec media;
    media.container = container;
    media.codec = codec;
    media.packet_durations = false;
    media.events = {Picture(1000), Clear(3000), Picture(5000), Clear(8000), Picture(9000), Clear(12000)};
    return media;
}

// A pop-on caption (pictures 25-50 at 25 fps: 1.0-2.0 s) and two roll-up screens, in video.
Source CaptionedVideo(const qtest::ScratchDir& dir, fixtures::VideoCodec codec, Container container, const std::string& name) {
    fixtures::CaptionedVideoOptions options;
    options.codec = codec;
    options.container = container;
    options.script = fixtures::CaptionScript(150);
    fixtures::Cea608 cc;
    options.script.put(5, cc.load_pop_on("HELLO"));
    options.script.put(25, cc.end_of_caption());
    options.script.put(50, cc.erase_displayed());
    int p = options.script.put(60, cc.roll_up_2());
    p = options.script.put(p, cc.carriage_return());
    p = options.script.put(p, cc.row(15));
    options.script.put(p, cc.text("ROLL ONE"));
    options.script.put(120, cc.erase_displayed());
    const fixtures::CaptionedVideo v = fixtures::WriteCaptionedVideo(options, dir.file(name));
    return {v.path, v.video_index};
}

// The caption lengthened to two seconds, but only up to the roll-up line at picture 62.
const std::vector<Cue> kVideoCaptions = {{1000, 1480, "{\\an7}{\\pos(38,243)}HELLO\\n"},
                                         {2480, 2320, "{\\an7}{\\pos(38,243)}ROLL ONE\\n"}};

Source Mp4Text(const qtest::ScratchDir& dir, const fixtures::Mp4TextTrack& track, const std::string& name) {
    fixtures::WriteMp4TextTrack(dir.file(name), track);
    return {dir.file(name), 0};
}

const std::vector<Cue> kTimedCues = {{1000, 2500, "one\\n"}, {5000, 2500, "two\\n"}, {9000, 2500, "three\\n"}};

const ReaderRow kRows[] = {
    {"SubRip file", "ffmpeg",
     [](const qtest::ScratchDir& dir) {
         fixtures::WriteSrtFile(dir.file("cues.srt"), kCues);
         return Source{dir.file("cues.srt"), 0};
     },
     "text", {{1000, 2500, "one\\n"}, {5000, 2500, "two\\n"}, {9000, 2500, "three\\n"}}, 5000,
     {5000, 2500, "two\\n"}},
    {"SubRip in Matroska beside video", "ffmpeg",
     [](const qtest::ScratchDir& dir) { return Muxed(dir, TextMedia(Container::Matroska, Codec::SubRip, "vs"), "s.mkv"); },
     "text", {{1000, 2500, "one\\n"}, {5000, 2500, "two\\n"}, {9000, 2500, "three\\n"}}, 6000,
     {5000, 2500, "two\\n"}},
    {"ASS in Matroska", "ffmpeg",
     [](const qtest::ScratchDir& dir) { return Muxed(dir, TextMedia(Container::Matroska, Codec::Ass), "a.mkv"); },
     "ass ", {{1000, 2500, "one\\n"}, {5000, 2500, "two\\n"}}, 5000, {5000, 2500, "two\\n"}},
    {"mov_text in MP4", "ffmpeg",
     [](const qtest::ScratchDir& dir) { return Muxed(dir, TextMedia(Container::Mp4, Codec::MovText), "m.mp4"); },
     "mvtx", {{1000, 2500, "one\\n"}}, 5000, {5000, 2500, "two\\n"}},
    {"PGS in a .sup", "ffmpeg",
     [](const qtest::ScratchDir& dir) { return Muxed(dir, PictureMedia(Container::Sup, Codec::Pgs), "p.sup"); },
     "hpgs", {{1000, 2000, kPicture}, {5000, 3000, kPicture}, {9000, 3000, kPicture}}, 0, {1000, 2000, kPicture}},
    {"DVB in MPEG-TS", "ffmpeg",
     [](const qtest::ScratchDir& dir) { return Muxed(dir, PictureMedia(Container::MpegTs, Codec::DvbSub), "d.ts"); },
     // The host's axis starts at the transport stream's first time, the first picture's.
     "dvb ", {{0, 2000, kPicture}, {4000, 3000, kPicture}}, 4000, {4000, 3000, kPicture}},
    {"EIA-608 in QuickTime", "cc608",
     [](const qtest::ScratchDir& dir) {
         const fixtures::Written w = fixtures::WriteEia608Mov(dir.file("c.mov"), kCues);
         return Source{w.path, w.subtitle_index};
     },
     "text", {{1000, 2500, "{\\an7}{\\pos(38,243)}one\\n"}, {5000, 2500, "{\\an7}{\\pos(38,243)}two\\n"}}, 6000,
     {5000, 2500, "{\\an7}{\\pos(38,243)}two\\n"}},
    // Captions inside video; a seek into the middle of a caption lands on it, as on the showing
    // sample of every other row.
    {"CEA-608 in H.264 in MPEG-TS", "captions",
     [](const qtest::ScratchDir& dir) { return CaptionedVideo(dir, fixtures::VideoCodec::H264, Container::MpegTs, "v.ts"); },
     "c608", kVideoCaptions, 1500, kVideoCaptions[0]},
    {"CEA-608 in H.264 in MP4", "captions",
     [](const qtest::ScratchDir& dir) { return CaptionedVideo(dir, fixtures::VideoCodec::H264, Container::Mp4, "v.mp4"); },
     "c608", kVideoCaptions, 3000, kVideoCaptions[1]},
    {"CEA-608 in H.264 in Matroska", "captions",
     [](const qtest::ScratchDir& dir) { return CaptionedVideo(dir, fixtures::VideoCodec::H264, Container::Matroska, "v.mkv"); },
     "c608", kVideoCaptions, 1500, kVideoCaptions[0]},
    {"CEA-608 in HEVC in MPEG-TS", "captions",
     [](const qtest::ScratchDir& dir) { return CaptionedVideo(dir, fixtures::VideoCodec::Hevc, Container::MpegTs, "h.ts"); },
     "c608", kVideoCaptions, 3000, kVideoCaptions[1]},
    {"CEA-608 in MPEG-2 video in MPEG-TS", "captions",
     [](const qtest::ScratchDir& dir) { return CaptionedVideo(dir, fixtures::VideoCodec::Mpeg2, Container::MpegTs, "m.ts"); },
     "c608", kVideoCaptions, 1500, kVideoCaptions[0]},
    // FFmpeg opens no TTML document: its cues are a list of our own, served as a SubRip file's.
    {"TTML file", "cue-list",
     [](const qtest::ScratchDir& dir) {
         const std::string path = dir.file("cues.ttml");
         qtest::WriteFile(path, fixtures::TtmlDocument(kCues));
         return Source{path, 0};
     },
     "text", kTimedCues, 6000, {5000, 2500, "two\\n"}},
    // One sample holding every cue: the seek lands on the cue at or before the target, as in a
    // subtitle file, not on the sample's first.
    {"stpp from FFmpeg", "stpp",
     [](const qtest::ScratchDir& dir) {
         const std::string path = dir.file("ffmpeg.mp4");
         fixtures::WriteTtmlMp4(path, kCues, false);
         return Source{path, 0};
     },
     "stpp", kTimedCues, 6000, {5000, 2500, "two\\n"}},
    {"dfxp from FFmpeg", "stpp",
     [](const qtest::ScratchDir& dir) {
         const std::string path = dir.file("ismv.mp4");
         fixtures::WriteTtmlMp4(path, kCues, true);
         return Source{path, 0};
     },
     "stpp", kTimedCues, 9500, {9000, 2500, "three\\n"}},
    // Every sample lists all three cues: each comes out once, within its own sample.
    {"stpp", "stpp",
     [](const qtest::ScratchDir& dir) { return Mp4Text(dir, fixtures::StppTrack(kCues, false), "stpp.mp4"); },
     "stpp", kTimedCues, 6000, {5000, 2500, "two\\n"}},
    // No packet durations: a sample ends at the next one, the last at the stream's end.
    {"stpp in fragments", "stpp",
     [](const qtest::ScratchDir& dir) { return Mp4Text(dir, fixtures::StppTrack(kCues, true), "stppf.mp4"); },
     "stpp", kTimedCues, 9000, {9000, 2500, "three\\n"}},
    // Each cue in two samples comes out once; a seek into its second sample delivers it whole.
    {"wvtt", "wvtt",
     [](const qtest::ScratchDir& dir) { return Mp4Text(dir, fixtures::WvttTrack(kCues, 2, false), "wvtt.mp4"); },
     "wvtt", kTimedCues, 6500, {5000, 2500, "two\\n"}},
    {"wvtt in fragments", "wvtt",
     [](const qtest::ScratchDir& dir) { return Mp4Text(dir, fixtures::WvttTrack(kCues, 2, true), "wvttf.mp4"); },
     "wvtt", kTimedCues, 5000, {5000, 2500, "two\\n"}},
    // Each block one cue; a seek lands as in any Matroska text stream, on the cue showing at the
    // target.
    {"Matroska WebVTT", "mkv-webvtt",
     [](const qtest::ScratchDir& dir) {
         std::vector<fixtures::WebVttCue> cues;
         for (const Event& e : kCues) cues.push_back({e.start_ms, e.duration_ms, e.text, "", ""});
         fixtures::WriteMatroskaWebVtt(dir.file("vtt.mkv"), "WEBVTT", cues);
         return Source{dir.file("vtt.mkv"), 0};
     },
     "wvtt", kTimedCues, 6000, {5000, 2500, "two\\n"}},
};

void PrintTo(const ReaderRow& row, std::ostream* os) { *os << row.name; }

class ReaderTable : public ::testing::TestWithParam<ReaderRow> {};

std::string TextOf(const qtest::Sample& s) { return s.kind == kSampleKindPicture ? kPicture : s.text; }

void ExpectCue(const qtest::Sample& got, const Cue& want) {
    EXPECT_EQ(got.start, want.start_ms * kTicksPerMs);
    EXPECT_EQ(got.duration, want.duration_ms * kTicksPerMs);
    EXPECT_EQ(TextOf(got), want.text);
}

TEST_P(ReaderTable, AnnouncesReadsAndSeeks) {
    const ReaderRow& row = GetParam();
    SCOPED_TRACE(std::string(row.name) + " (reader " + row.reader + ")");
    qtest::ScratchDir dir;
    const Source src = row.make(dir);

    qtest::Instance inst(src.path);
    ASSERT_EQ(inst.select_and_start(src.stream), 1);
    const StreamInfo* info = qtest::Api().getstreaminfo_api(inst.handle(), 0);
    EXPECT_EQ(qtest::Fourcc(info->fourcc), row.fourcc);

    const std::vector<qtest::Sample> samples = qtest::ReadAll(inst, row.first.size());
    ASSERT_EQ(samples.size(), row.first.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        ExpectCue(samples[i], row.first[i]);
    }

    const int64_t landed = qtest::Api().demuxer_seek_api(inst.handle(), row.seek_ms * kTicksPerMs, 0, 0);
    EXPECT_EQ(landed, row.landed.start_ms * kTicksPerMs);
    ExpectCue(qtest::Fetch(inst.handle(), inst.stream_id()), row.landed);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ReaderRow>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

} // namespace
