// SPDX-License-Identifier: LGPL-2.1-or-later
// CEA-608 captions inside video, through the table: each row a captioned video from our
// generator, the captions the plug-in delivers (text, start, duration), and where FFmpeg's own
// reading (the video decoded for its side data, as `movie=F[out0+subcc]`) shows the same
// captions, its texts. Then the refusals, seeks into captions and the caption left on screen at
// the end, for video and for the EIA-608 tracks FFmpeg reads.
#include "fixtures/captioned_video.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "support/ttconv.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using fixtures::CaptionCarriage;
using fixtures::Container;
using fixtures::VideoCodec;
using qtest::kTicksPerMs;

namespace {

struct Caption {
    std::string text; // without the decoder's position tags; lines joined by "\n"
    int64_t start_ms, duration_ms;
    bool operator==(const Caption& o) const { return text == o.text && start_ms == o.start_ms && duration_ms == o.duration_ms; }
};

void PrintTo(const Caption& c, std::ostream* os) { *os << "[" << c.text << "] " << c.start_ms << "+" << c.duration_ms; }

// A sample's text without the {...} tags FFmpeg's 608 decoder writes, "\N" as a line break,
// and without the plug-in's final "\n".
std::string Plain(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i);
            if (close == std::string::npos) break;
            i = close;
        } else if (text.compare(i, 2, "\\N") == 0) {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\\n") == 0) out.resize(out.size() - 2);
    return out;
}

Caption CaptionOf(const qtest::Sample& s) { return {Plain(s.text), s.start / kTicksPerMs, s.duration / kTicksPerMs}; }

std::vector<Caption> Delivered(const std::vector<qtest::Sample>& samples) {
    std::vector<Caption> out;
    for (const qtest::Sample& s : samples) out.push_back(CaptionOf(s));
    return out;
}

void PopOnAndRollUp(fixtures::CaptionScript& s, int channel = 1) { fixtures::PutPopOnAndRollUp(s, channel); }
// Short captions are lengthened to two seconds, never past the next one.
const std::vector<Caption> kPopOnAndRollUp = {
    {"HELLO", 1000, 1480}, {"ROLL ONE", 2480, 1120}, {"ROLL ONE\nROLL TWO", 3600, 1200}};

enum class Ffmpeg { Same, Other }; // FFmpeg's own reading shows the same texts, or not

struct Row {
    const char* name;
    VideoCodec codec;
    Container container;
    CaptionCarriage carriage;
    std::function<void(fixtures::CaptionedVideoOptions&)> script;
    std::vector<Caption> expected;
    Ffmpeg ffmpeg;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const auto kStandard = [](fixtures::CaptionedVideoOptions& s) { PopOnAndRollUp(s.script); };

const Row kRows[] = {
    {"B-frames, HEVC in MPEG-TS", VideoCodec::Hevc, Container::MpegTs, CaptionCarriage::Standard, kStandard, kPopOnAndRollUp, Ffmpeg::Same},
    {"no B-frames, H.264 in MP4", VideoCodec::H264, Container::Mp4, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) { s.b_frames = false; PopOnAndRollUp(s.script); }, kPopOnAndRollUp, Ffmpeg::Same},
    {"MPEG-2, the DVD form", VideoCodec::Mpeg2, Container::MpegTs, CaptionCarriage::DvdUserData, kStandard, kPopOnAndRollUp, Ffmpeg::Same},
    // FFmpeg's decoder obeys CC2's codes as its own: "HELLOBONJOUR" and "SALUT" come out there.
    {"CC1 and CC2 interleaved", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) {
         fixtures::Cea608 cc1, cc2;
         cc2.channel = 2;
         s.script.put(5, cc1.load_pop_on("HELLO"));
         int p = s.script.put(14, cc2.load_pop_on("BONJOUR"));
         s.script.put(p, cc2.end_of_caption());
         s.script.put(25, cc1.end_of_caption());
         p = s.script.put(27, cc2.roll_up_2());
         s.script.put(p, cc2.text("SALUT"));
         s.script.put(40, cc2.erase_displayed());
         s.script.put(50, cc1.erase_displayed());
     },
     {{"HELLO", 1000, 2000}}, Ffmpeg::Other},
    // FFmpeg's automatic field locks onto field 2 and shows nothing.
    {"the first triplet is field 2", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) { s.field2_first = true; PopOnAndRollUp(s.script); }, kPopOnAndRollUp, Ffmpeg::Other},
    // FFmpeg starts in roll-up and shows the unfinished "LATE TEXT" at once.
    {"begins inside a pop-on caption", VideoCodec::H264, Container::Mp4, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) {
         fixtures::Cea608 cc;
         const int p = s.script.put(0, cc.text("LATE TEXT"));
         s.script.put(p, cc.end_of_caption());
         s.script.put(12, cc.erase_displayed());
         PopOnAndRollUp(s.script);
     },
     kPopOnAndRollUp, Ffmpeg::Other},
    // The first caption is loaded after an ENM with no RCL before it: ENM starts pop-on mode.
    {"first caption after ENM without RCL", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) {
         fixtures::Cea608 cc;
         int p = s.script.put(5, cc.erase_non_displayed());
         p = s.script.put(p, cc.row(15));
         s.script.put(p, cc.text("NO RCL"));
         s.script.put(25, cc.end_of_caption());
         s.script.put(75, cc.erase_displayed());
     },
     {{"NO RCL", 1000, 2000}}, Ffmpeg::Other},
    // EOC alone starts pop-on mode too: what it shows is the caption loaded before it.
    {"first caption shown by EOC alone", VideoCodec::H264, Container::Mp4, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) {
         fixtures::Cea608 cc;
         s.script.put(25, cc.end_of_caption());
         int p = s.script.put(40, cc.erase_non_displayed());
         p = s.script.put(p, cc.row(15));
         p = s.script.put(p, cc.text("AFTER EOC"));
         s.script.put(75, cc.end_of_caption());
         s.script.put(125, cc.erase_displayed());
     },
     {{"AFTER EOC", 3000, 2000}}, Ffmpeg::Other},
    // No caption starts before the stream: the decoder's time for the first screen is one it
    // was never given.
    {"roll-up from the first picture", VideoCodec::Hevc, Container::MpegTs, CaptionCarriage::Standard,
     [](fixtures::CaptionedVideoOptions& s) {
         fixtures::Cea608 cc;
         int p = s.script.put(0, cc.roll_up_2());
         p = s.script.put(p, cc.row(15));
         s.script.put(p, cc.text("FIRST"));
         p = s.script.put(30, cc.carriage_return());
         s.script.put(p, cc.text("SECOND"));
         s.script.put(60, cc.erase_displayed());
     },
     {{"FIRST", 0, 1200}, {"FIRST\nSECOND", 1200, 1200}}, Ffmpeg::Same},
    // FFmpeg's parser drops such a message and shows nothing.
    {"SEI without trailing bits", VideoCodec::H264, Container::MpegTs, CaptionCarriage::NoTrailingBits, kStandard, kPopOnAndRollUp, Ffmpeg::Other},
    {"malformed SEI sizes", VideoCodec::H264, Container::Matroska, CaptionCarriage::MalformedFirst, kStandard, kPopOnAndRollUp, Ffmpeg::Same},
    {"emulation prevention inside cc_data", VideoCodec::H264, Container::Mp4, CaptionCarriage::ZeroTriplets, kStandard, kPopOnAndRollUp, Ffmpeg::Same},
    {"the DirecTV form", VideoCodec::H264, Container::MpegTs, CaptionCarriage::DirecTv, kStandard, kPopOnAndRollUp, Ffmpeg::Other},
};

class VideoCaptions : public ::testing::TestWithParam<Row> {
protected:
    // The video decoders of FFmpeg's reading log every damaged SEI the rows carry on purpose.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
    static void TearDownTestSuite() { av_log_set_level(AV_LOG_INFO); }
};

fixtures::CaptionedVideo Write(const qtest::ScratchDir& dir, const Row& row) {
    fixtures::CaptionedVideoOptions options;
    options.codec = row.codec;
    options.container = row.container;
    options.carriage = row.carriage;
    options.script = fixtures::CaptionScript(150);
    row.script(options);
    return fixtures::WriteCaptionedVideo(options, dir.file("v"));
}

TEST_P(VideoCaptions, DeliversTheRowsCaptions) {
    const Row& row = GetParam();
    qtest::ScratchDir dir;
    const fixtures::CaptionedVideo video = Write(dir, row);
    qtest::LogCapture log;
    qtest::Instance inst(video.path);
    ASSERT_EQ(inst.select_and_start(video.video_index), 1) << log.dump();
    const std::vector<Caption> got = Delivered(qtest::ReadAll(inst));
    EXPECT_EQ(got, row.expected);

    std::vector<std::string> ours, ffmpegs;
    for (const Caption& c : got) ours.push_back(c.text);
    for (const auto& c : fixtures::DecodeCc608(fixtures::DecodeVideoCaptions(video.path), -1)) ffmpegs.push_back(c.text);
    if (row.ffmpeg == Ffmpeg::Same) {
        EXPECT_EQ(ours, ffmpegs);
    } else {
        EXPECT_NE(ours, ffmpegs);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, VideoCaptions, ::testing::ValuesIn(kRows), [](const ::testing::TestParamInfo<Row>& param) {
    std::string name;
    for (const char* c = param.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

// A video stream without CC1 caption data in its first 10 s is refused with one line, then
// start fails as for any stream no reader takes; so is a video codec that carries none.
TEST(VideoCaptionsStart, RefusesVideoWithoutCaptions) {
    qtest::ScratchDir dir;
    struct Case {
        const char* name;
        VideoCodec codec;
        CaptionCarriage carriage;
        std::function<void(fixtures::CaptionScript&)> script;
        bool probed;
    };
    const Case cases[] = {
        {"padding only", VideoCodec::H264, CaptionCarriage::Standard, [](fixtures::CaptionScript&) {}, true},
        {"no cc_data", VideoCodec::H264, CaptionCarriage::None, [](fixtures::CaptionScript& s) { PopOnAndRollUp(s); }, true},
        {"CC2 only", VideoCodec::Mpeg2, CaptionCarriage::Standard, [](fixtures::CaptionScript& s) { PopOnAndRollUp(s, 2); }, true},
        // A caption after the first 10 s is not looked for.
        {"the first caption after 10 s", VideoCodec::H264, CaptionCarriage::Standard,
         [](fixtures::CaptionScript& s) {
             fixtures::Cea608 cc;
             s.put(270, cc.load_pop_on("LATE"));
             s.put(290, cc.end_of_caption());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::CaptionedVideoOptions options;
        options.codec = c.codec;
        options.carriage = c.carriage;
        options.script = fixtures::CaptionScript(300);
        c.script(options.script);
        const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("v.ts"));
        qtest::LogCapture log;
        qtest::Instance inst(video.path);
        EXPECT_EQ(inst.select_and_start(video.video_index), -1);
        EXPECT_EQ(log.count(L"[Quobix]Start api video stream %d carries no CEA-608 captions in its first 10 s \n"), 1)
            << log.dump();
        EXPECT_TRUE(log.has(L"[Quobix]Start api stream id error:%d"));
        EXPECT_TRUE(log.has(L"[Quobix]Start api Failed \n"));
    }
}

// A longer stream: a caption every 2 s (shown 1.2 s, loaded in the 0.4 s before). A seek into
// the middle of one lands on it, whole, and the captions after it follow as from the start;
// nothing from before the seek comes out, nor a caption that ended before the target.
TEST(VideoCaptionsSeek, LandsOnTheCaptionShowingAtTheTarget) {
    qtest::ScratchDir dir;
    constexpr int kCaptions = 14;
    fixtures::CaptionScript script(kCaptions * 50 + 50);
    fixtures::Cea608 cc;
    const std::string names[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF"};
    for (int i = 0; i < kCaptions; ++i) {
        const int shown = 50 * i + 40; // 1.6 s, 3.6 s, ...
        script.put(shown - 10, cc.load_pop_on(names[i % 7] + " " + std::to_string(i)));
        script.put(shown, cc.end_of_caption());
        script.put(shown + 30, cc.erase_displayed());
    }
    for (const Container container : {Container::MpegTs, Container::Mp4, Container::Matroska}) {
        SCOPED_TRACE(static_cast<int>(container));
        fixtures::CaptionedVideoOptions options;
        options.container = container;
        options.script = script;
        const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("long"));
        qtest::Instance inst(video.path);
        ASSERT_EQ(inst.select_and_start(video.video_index), 1);
        const std::vector<Caption> all = Delivered(qtest::ReadAll(inst));
        ASSERT_EQ(all.size(), static_cast<size_t>(kCaptions));
        for (int i = 0; i < kCaptions; ++i) {
            EXPECT_EQ(all[i], (Caption{names[i % 7] + " " + std::to_string(i), 2000 * i + 1600, 1200}));
        }
        for (const int i : {0, 3, 8, 13}) {
            SCOPED_TRACE(i);
            const int64_t target_ms = all[i].start_ms + 700;
            EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), target_ms * kTicksPerMs, 0, 0), all[i].start_ms * kTicksPerMs);
            const std::vector<Caption> after = Delivered(qtest::ReadAll(inst));
            EXPECT_EQ(after, std::vector<Caption>(all.begin() + i, all.end()));
        }
        // Between captions: the next one.
        EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), 9200 * kTicksPerMs, 0, 0), all[4].start_ms * kTicksPerMs);
    }
}

// The caption still on screen when the stream ends comes out, shown to the end: inside video,
// and in a QuickTime c608 track (below), whose captions also start at their own time, not at
// the next caption's.
TEST(VideoCaptionsEnd, TheCaptionLeftOnScreenComesOut) {
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    options.b_frames = false;
    options.script = fixtures::CaptionScript(150);
    fixtures::Cea608 cc;
    options.script.put(5, cc.load_pop_on("FIRST"));
    options.script.put(25, cc.end_of_caption());
    options.script.put(50, cc.load_pop_on("LAST"));
    options.script.put(75, cc.end_of_caption());
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("v.mp4"));
    qtest::Instance inst(video.path);
    ASSERT_EQ(inst.select_and_start(video.video_index), 1);
    // FIRST ends where LAST replaces it; LAST shows to the end of the last picture.
    EXPECT_EQ(Delivered(qtest::ReadAll(inst)), (std::vector<Caption>{{"FIRST", 1000, 2000}, {"LAST", 3000, 3000}}));
}

TEST(VideoCaptionsEnd, TheLastCaptionOfAQuickTimeTrackComesOut) {
    qtest::ScratchDir dir;
    const fixtures::Written mov = fixtures::WriteEia608Mov(
        dir.file("c.mov"), {{1000, 2500, "ONE", {}}, {5000, 1500, "TWO", {}}, {8000, 0, "THREE", {}}});
    qtest::Instance inst(mov.path);
    ASSERT_EQ(inst.select_and_start(mov.subtitle_index), 1);
    const std::vector<Caption> got = Delivered(qtest::ReadAll(inst));
    // THREE's sample is the stream's last and has no length (the MOV muxer gives the last sample
    // none): it keeps the one before's, as text without a duration does.
    EXPECT_EQ(got, (std::vector<Caption>{{"ONE", 1000, 2500}, {"TWO", 5000, 1500}, {"THREE", 8000, 1500}}));
}

} // namespace

// EIA-608 streams of their own (SCC files, QuickTime c608 tracks): a packet of n byte pairs
// spans n frames of 1001/30000 s, pair k showing at the packet's time + k frames (33, 67, 100,
// 133, 167, 200 ms after it in the stream's milliseconds). Each case ends with a caption on
// screen; the last packet has no length, so it shows as long as the caption before it (text
// without a duration), and a short caption at least two seconds.
namespace eia608_frames {

using namespace fixtures::cea608;

struct Case {
    const char* name;
    std::vector<fixtures::SccLine> lines;
    std::vector<Caption> expected; // by CEA-608's rules
};

const std::vector<Case> kCases = {
    // Shown at the EOC, the sixth pair of its line; the next erased at the EDM, the second at
    // its EOC, the fifth pair.
    {"pop-on",
     {{1, {kRcl, kEnm, kRow15, Chars("HE"), Chars("LL"), {'O', 0}, kEoc}},
      {3, {kEdm}},
      {4, {kRcl, kEnm, kRow15, Chars("LA"), Chars("ST"), kEoc}}},
     {{"HELLO", 1200, 1800}, {"LAST", 4167, 1800}}},
    // Every pair painted shows at its frame; nothing ever erases the screen.
    {"paint-on",
     {{1, {kRdc, kRow15, Chars("PA"), Chars("IN"), Chars("T "), Chars("ON")}}},
     {{"PA", 1067, 33}, {"PAIN", 1100, 33}, {"PAINT ", 1133, 34}, {"PAINT ON", 1167, 2000}}},
    // A character with a parity error, first or second of its pair, shows as a solid block.
    {"parity errors",
     {{1, {kRdc, kRow15, {0x50, 0x41 | 0x80}, {0x42 | 0x80, 0x43}}}},
     {{"P\u2588", 1067, 33}, {"P\u2588\u2588C", 1100, 2000}}},
    // Characters show as they come; the CR rolls ONE up a row at its own frame, and TWO is
    // painted below it.
    {"roll-up",
     {{1, {kRu2, kRow15, Chars("ON"), {'E', 0}}}, {2, {kCr, kRow15, Chars("TW"), {'O', 0}}}},
     {{"ON", 1067, 33}, {"ONE", 1100, 900}, {"ONE", 2000, 67}, {"ONE\nTW", 2067, 33}, {"ONE\nTWO", 2100, 2000}}},
    // The third row's CR rolls ONE out of the two-row window at the CR's frame.
    {"roll-up past its window",
     {{1, {kRu2, kRow15, Chars("ON"), {'E', 0}}},
      {2, {kCr, kRow15, Chars("TW"), {'O', 0}}},
      {3, {kCr, kRow15, Chars("TH"), Chars("RE"), {'E', 0}}}},
     {{"ON", 1067, 33}, {"ONE", 1100, 900}, {"ONE", 2000, 67}, {"ONE\nTW", 2067, 33}, {"ONE\nTWO", 2100, 900},
      {"TWO", 3000, 67}, {"TWO\nTH", 3067, 33}, {"TWO\nTHRE", 3100, 33}, {"TWO\nTHREE", 3133, 2000}}},
    // A row runs to column 32; what comes after replaces the last column, as the caption's
    // last word does here.
    {"pop-on past the last column",
     {{1, Cat({{kRcl, kEnm, kRow15}, Text("0123456789ABCDEFGHIJKLMNOPQRSTUVXY"), {kEoc}})}},
     {{"0123456789ABCDEFGHIJKLMNOPQRSTUY", 1667, 2000}}},
    // Caption text is no markup: what looks like a tag or an entity shows as it is.
    {"pop-on with markup characters",
     {{1, Cat({{kRcl, kEnm, kRow15}, Text("1 < 2 &lt; 3"), {kEoc}})}},
     {{"1 < 2 &lt; 3", 1300, 2000}}},
    // A backspace erases the character before it, at its frame.
    {"backspace",
     {{1, {kRdc, kRow15, Chars("CA"), {'T', 0}, kBs, {'R', 0}}}},
     {{"CA", 1067, 33}, {"CAT", 1100, 33}, {"CA", 1133, 34}, {"CAR", 1167, 2000}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Eia608Frames : public ::testing::TestWithParam<Case> {};

TEST_P(Eia608Frames, EachPairAtItsFrameInAnSccFile) {
    qtest::ScratchDir dir;
    const fixtures::Written scc = fixtures::WriteScc(dir.file("c.scc"), GetParam().lines);
    qtest::Instance inst(scc.path);
    ASSERT_EQ(inst.select_and_start(scc.subtitle_index), 1);
    EXPECT_EQ(Delivered(qtest::ReadAll(inst)), GetParam().expected);
}

// The same files through an independent reader, Debian's python3-ttconv, as SubRip cues
// (start in ms, text). It agrees on the caption that ends each file and on the first painted
// pair's frame; it times a pop-on caption from the end of the EOC's frame, one frame after
// ours, and shows a paint-on or roll-up row whole from its first painted pair, where CEA-608
// paints each pair at its own frame: there only the first start and the last text are compared.
std::vector<qtest::SubRipCue> TtconvCues(const std::string& scc, const std::string& srt) {
    const std::vector<std::string> args = {"convert", "--itype", "SCC", "--otype", "SRT", "-i", scc, "-o", srt,
                                           "--config", "{\"general\":{\"log_level\":\"ERROR\"}}"};
    EXPECT_TRUE(qtest::RunTtconv(args)) << qtest::TtconvCommand(args);
    return qtest::ParseSubRip(qtest::ReadFile(srt));
}

std::string TrimmedRows(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += (out.empty() ? "" : "\n") + row;
    }
    return out;
}

TEST_P(Eia608Frames, AgreesWithTtconvWhereItFollowsTheFrames) {
    // ttconv reads the bytes without their parity bits ("PABC"), against CEA-608's block.
    if (std::string(GetParam().name) == "parity errors") GTEST_SKIP() << "ttconv checks no parity";
    // ttconv keeps a row of any length ("...UVXY"), where CEA-608 has 32 columns, the last
    // replaced by what runs past it.
    if (std::string(GetParam().name) == "pop-on past the last column") GTEST_SKIP() << "ttconv has no 32-column rows";
    qtest::ScratchDir dir;
    const fixtures::Written scc = fixtures::WriteScc(dir.file("c.scc"), GetParam().lines);
    const auto theirs = TtconvCues(scc.path, dir.file("c.srt"));
    qtest::Instance inst(scc.path);
    ASSERT_EQ(inst.select_and_start(scc.subtitle_index), 1);
    const std::vector<Caption> ours = Delivered(qtest::ReadAll(inst));
    ASSERT_FALSE(theirs.empty());
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(theirs.back().text, TrimmedRows(ours.back().text));
    if (std::string(GetParam().name).rfind("pop-on", 0) == 0) {
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(theirs[i].text, ours[i].text);
            EXPECT_EQ(theirs[i].start_ms, ours[i].start_ms + 33) << ours[i].text;
        }
    } else {
        EXPECT_EQ(theirs.front().start_ms, ours.front().start_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Scc, Eia608Frames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), n.end());
                             return n;
                         });

// A c608 track's samples are read the same way: a whole caption in one sample shows at its
// EOC, five frames after the sample's time, and the last one, never erased, comes out.
TEST(Eia608FramesInQuickTime, APopOnCaptionShowsAtItsEndOfCaption) {
    qtest::ScratchDir dir;
    const fixtures::Written mov = fixtures::WriteEia608MovPairs(
        dir.file("c.mov"), {{1, {kRcl, kEnm, kRow15, Chars("ON"), {'E', 0}, kEoc}},
                            {3, {kEdm}},
                            {5, {kRcl, kEnm, kRow15, Chars("TW"), {'O', 0}, kEoc}}});
    qtest::Instance inst(mov.path);
    ASSERT_EQ(inst.select_and_start(mov.subtitle_index), 1);
    const std::vector<Caption> got = Delivered(qtest::ReadAll(inst));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Caption{"ONE", 1167, 1833}));
    EXPECT_EQ(got[1].text, "TWO");
    EXPECT_EQ(got[1].start_ms, 5167);
}

} // namespace eia608_frames
