// SPDX-License-Identifier: LGPL-2.1-or-later
// Every caption service of a captioned video through the table: CC1-CC4 and the CEA-708
// services, each under a stream index of its own (the video stream's own index is CC1, the
// others follow the container's streams), each delivering its own captions.
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using fixtures::Container;
using fixtures::VideoCodec;
using qtest::kTicksPerMs;

namespace {

constexpr int kPictures = 150;

// What a sample shows: its text without the plug-in's final "\n" and without the 608 decoder's
// position tags (708 samples carry none), its times in ms.
struct Shown {
    std::string text;
    int64_t start_ms, duration_ms;
    bool operator==(const Shown& o) const { return text == o.text && start_ms == o.start_ms && duration_ms == o.duration_ms; }
};

void PrintTo(const Shown& s, std::ostream* os) { *os << "[" << s.text << "] " << s.start_ms << "+" << s.duration_ms; }

std::string WithoutPosition(std::string text) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) text.resize(text.size() - 2);
    const std::string tags = "{\\an7}";
    if (text.compare(0, tags.size(), tags) == 0) {
        const size_t close = text.find('}', tags.size());
        if (close != std::string::npos && text.compare(tags.size(), 5, "{\\pos") == 0) text.erase(0, close + 1);
    }
    return text;
}

std::vector<Shown> ShownBy(const std::vector<qtest::Sample>& samples) {
    std::vector<Shown> out;
    for (const qtest::Sample& s : samples) out.push_back({WithoutPosition(s.text), s.start / kTicksPerMs, s.duration / kTicksPerMs});
    return out;
}


struct Row {
    const char* name;
    VideoCodec codec;
    Container container;
};

class CaptionServices : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
    static void TearDownTestSuite() { av_log_set_level(AV_LOG_INFO); }
};

// The video with every service for a codec and container, written once in a run: the tests
// only read it.
const fixtures::CaptionedVideo& EveryService(VideoCodec codec, Container container) {
    struct Written {
        std::unique_ptr<qtest::ScratchDir> dir;
        fixtures::CaptionedVideo video;
    };
    static std::map<std::pair<VideoCodec, Container>, Written> written;
    Written& entry = written[{codec, container}];
    if (!entry.dir) {
        auto dir = std::make_unique<qtest::ScratchDir>();
        fixtures::CaptionedVideoOptions options;
        options.codec = codec;
        options.container = container;
        options.script = fixtures::CaptionScript(kPictures);
        fixtures::PutEveryService(options.script);
        entry.video = fixtures::WriteCaptionedVideo(options, dir->file("every"));
        entry.dir = std::move(dir);
    }
    return entry.video;
}

// The fixture's only stream is the video (index 0): CC1 is 0, CC2-CC4 1-3, 708 services 1-6
// 4-9. What each shows, written out by hand from the script (25 fps: a picture is 40 ms);
// samples of a second or less are lengthened to two seconds, never past the next one.
struct Service {
    int index;
    const char* fourcc;
    std::vector<Shown> shown;
};

const Service kServices[] = {
    {0, "c608", {{"FIRST ONE", 3000, 2000}}},
    {1, "c608", {{"SECOND TWO", 3080, 2000}}},
    {2, "c608", {{"THIRD THREE", 3000, 2000}}},
    {3, "c608", {{"FOURTH FOUR", 3080, 2000}}},
    // Pop-on, toggled windows, deleted; then a roll-up window.
    {4, "c708",
     {{"POP ON\\NWINDOW", 1600, 800},
      {"NEXT", 2400, 1200},
      {"ROLL ONE", 3600, 400},
      {"ROLL ONE\\NROLL TWO", 4000, 400},
      {"ROLL TWO\\NROLL THREE", 4400, 2000}}},
    // Paint-on, a character a picture, italics, G0's music note, G2, G1 and G3 characters.
    {5, "c708",
     {{"P", 840, 40},
      {"PA", 880, 40},
      {"PAI", 920, 40},
      {"PAIN", 960, 40},
      {"PAINT", 1000, 200},
      {"PAINT {\\i1}\u266A{\\i0}", 1200, 200},
      {"PAINT {\\i1}\u266A\u2026\u2122{\\i0}", 1400, 640},
      {"\u00E9\u250C\u2500\u2510", 2040, 40},
      {"\u00E9\u250C\u2500\u2510 \u215B\u33C4", 2080, 2000}}},
};

TEST_P(CaptionServices, EachIndexDeliversItsService) {
    const fixtures::CaptionedVideo& video = EveryService(GetParam().codec, GetParam().container);
    ASSERT_EQ(video.video_index, 0);
    for (const Service& service : kServices) {
        SCOPED_TRACE(service.index);
        qtest::Instance inst(video.path);
        ASSERT_EQ(inst.select_and_start(service.index), 1);
        EXPECT_EQ(qtest::Fourcc(qtest::Api().getstreaminfo_api(inst.handle(), 0)->fourcc), service.fourcc);
        EXPECT_EQ(ShownBy(qtest::ReadAll(inst)), service.shown);
    }
}

// Services with no data in the first 10 s are refused at start, each with its line; an index
// past the last video stream's services names nothing.
TEST_P(CaptionServices, ServicesWithoutDataAreRefused) {
    const fixtures::CaptionedVideo& video = EveryService(GetParam().codec, GetParam().container);
    struct Refusal {
        int index;
        const wchar_t* line;
    };
    const Refusal refusals[] = {
        {6, L"[Quobix]Start api video stream %d carries no CEA-708 service %d in its first 10 s \n"},
        {9, L"[Quobix]Start api video stream %d carries no CEA-708 service %d in its first 10 s \n"},
        {10, L"[Quobix]Start api stream id error:%d"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.index);
        qtest::LogCapture log;
        qtest::Instance inst(video.path);
        EXPECT_EQ(inst.select_and_start(r.index), -1);
        EXPECT_EQ(log.count(r.line), 1) << log.dump();
        EXPECT_TRUE(log.has(L"[Quobix]Start api Failed \n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CaptionServices,
                         ::testing::Values(Row{"H264_MpegTs", VideoCodec::H264, Container::MpegTs},
                                           Row{"H264_Mp4", VideoCodec::H264, Container::Mp4},
                                           Row{"Hevc_Matroska", VideoCodec::Hevc, Container::Matroska},
                                           Row{"Mpeg2_MpegTs", VideoCodec::Mpeg2, Container::MpegTs}),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// 708 service 1 beside CC1 alone: two windows showing at once (the higher priority first,
// whatever the order they were defined in), and a lost DTVCC packet, which costs its own text
// and nothing after it. CC3 has no data, and is refused with its line.
TEST(CaptionServicesDtvcc, TwoWindowsAndALostPacket) {
    av_log_set_level(AV_LOG_QUIET);
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(100);
    fixtures::Cea608 cc1;
    options.script.put(5, cc1.load_pop_on("ONLY"));
    options.script.put(25, cc1.end_of_caption());
    fixtures::Cea708WindowDefinition low, high;
    low.visible = high.visible = true;
    low.priority = 3;
    high.priority = 1;
    high.anchor_down = 10;
    struct Step {
        int picture;
        fixtures::Cea708Commands commands;
        bool lost;
    };
    const Step steps[] = {
        {5, fixtures::Cea708Commands().define_window(0, low).text("LOW"), false},
        {10, fixtures::Cea708Commands().define_window(1, high).text("HIGH"), false},
        {20, fixtures::Cea708Commands().text(" GONE"), true},
        {30, fixtures::Cea708Commands().text(" KEPT"), false},
        {50, fixtures::Cea708Commands().delete_windows(0x03), false},
    };
    fixtures::Dtvcc dtvcc;
    for (const Step& step : steps) {
        // A lost packet still took its sequence number.
        const auto triplets = dtvcc.packets(1, step.commands);
        if (!step.lost) fixtures::PutDtvcc(options.script, step.picture, triplets);
    }
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("two.ts"));

    qtest::Instance inst(video.path);
    ASSERT_EQ(inst.select_and_start(4), 1);
    // The last sample ends where the windows go, at 2000 ms, and is lengthened to two seconds.
    EXPECT_EQ(ShownBy(qtest::ReadAll(inst)),
              (std::vector<Shown>{{"LOW", 200, 200}, {"HIGH\\NLOW", 400, 800}, {"HIGH KEPT\\NLOW", 1200, 2000}}));
    // A seek lands on what shows at the target, as assembled from before it.
    EXPECT_EQ(qtest::Api().demuxer_seek_api(inst.handle(), 700 * kTicksPerMs, 0, 0), 400 * kTicksPerMs);
    EXPECT_EQ(ShownBy({qtest::Fetch(inst.handle(), inst.stream_id())}).at(0), (Shown{"HIGH\\NLOW", 400, 800}));

    qtest::LogCapture log;
    qtest::Instance cc3(video.path);
    EXPECT_EQ(cc3.select_and_start(2), -1);
    EXPECT_EQ(log.count(L"[Quobix]Start api video stream %d carries no CC%d captions in its first 10 s \n"), 1) << log.dump();
    av_log_set_level(AV_LOG_INFO);
}

// A host switching services in the middle of a caption: CC1 to CC3 to 708 service 1. Each
// change goes on with the new service's caption showing at the current sample's start, whole;
// the fetches keep the id selected at first; an index that names no service is refused and the
// service selected goes on.
TEST(CaptionServicesChange, Cc1ToCc3To708MidCaption) {
    av_log_set_level(AV_LOG_QUIET);
    const fixtures::CaptionedVideo& video = EveryService(VideoCodec::H264, Container::MpegTs);
    qtest::Instance inst(video.path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    const DemuxHandle h = inst.handle();
    auto next = [&inst, h] {
        uint32_t size = 0;
        EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(h, nullptr, &size), 1);
        return ShownBy({qtest::Fetch(h, inst.stream_id(), size)}).at(0);
    };
    EXPECT_EQ(ShownBy({qtest::Fetch(h, inst.stream_id())}).at(0), (Shown{"FIRST ONE", 3000, 2000}));

    ASSERT_EQ(qtest::Api().demuxer_changeselect_stream_api(h, 0, 2), 1);
    EXPECT_EQ(next(), (Shown{"THIRD THREE", 3000, 2000}));
    EXPECT_EQ(qtest::Fourcc(qtest::Api().getstreaminfo_api(h, 0)->fourcc), "c608");

    EXPECT_EQ(qtest::Api().demuxer_changeselect_stream_api(h, 0, 10), -1);
    ASSERT_EQ(qtest::Api().demuxer_changeselect_stream_api(h, 0, 4), 1);
    EXPECT_EQ(qtest::Fourcc(qtest::Api().getstreaminfo_api(h, 0)->fourcc), "c708");
    // NEXT shows from 2400 to 3600: at the current sample's start.
    EXPECT_EQ(next(), kServices[4].shown[1]);
    EXPECT_EQ(next(), kServices[4].shown[2]);

    // Back to CC1: its caption still shows at the current sample's start (3600).
    ASSERT_EQ(qtest::Api().demuxer_changeselect_stream_api(h, 0, 0), 1);
    EXPECT_EQ(next(), (Shown{"FIRST ONE", 3000, 2000}));
    uint32_t size = 0;
    EXPECT_EQ(qtest::Api().demuxer_detect_next_sample_api(h, nullptr, &size), -1);
    av_log_set_level(AV_LOG_INFO);
}

}  // namespace
