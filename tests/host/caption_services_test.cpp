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

#include <string>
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

std::string Fourcc(const StreamInfo* info) { return std::string(reinterpret_cast<const char*>(&info->fourcc), 4); }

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

fixtures::CaptionedVideo EveryService(const qtest::ScratchDir& dir, VideoCodec codec, Container container) {
    fixtures::CaptionedVideoOptions options;
    options.codec = codec;
    options.container = container;
    options.script = fixtures::CaptionScript(kPictures);
    fixtures::PutEveryService(options.script);
    return fixtures::WriteCaptionedVideo(options, dir.file("every"));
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
    qtest::ScratchDir dir;
    const fixtures::CaptionedVideo video = EveryService(dir, GetParam().codec, GetParam().container);
    ASSERT_EQ(video.video_index, 0);
    for (const Service& service : kServices) {
        SCOPED_TRACE(service.index);
        qtest::Instance inst(video.path);
        ASSERT_EQ(inst.select_and_start(service.index), 1);
        EXPECT_EQ(Fourcc(qtest::Api().getstreaminfo_api(inst.handle(), 0)), service.fourcc);
        EXPECT_EQ(ShownBy(qtest::ReadAll(inst)), service.shown);
    }
}

// Services with no data in the first 10 s are refused at start, each with its line; an index
// past the last video stream's services names nothing.
TEST_P(CaptionServices, ServicesWithoutDataAreRefused) {
    qtest::ScratchDir dir;
    const fixtures::CaptionedVideo video = EveryService(dir, GetParam().codec, GetParam().container);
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

}  // namespace
