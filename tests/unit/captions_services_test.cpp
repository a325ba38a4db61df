// SPDX-License-Identifier: LGPL-2.1-or-later
// Captioned video carrying every caption service at once (CC1-CC4 and 708 services 1 and 2,
// fixtures::PutEveryService), read back by FFmpeg: its video decoder hands over exactly the
// cc_data we wrote, picture by picture, and each service decodes alone to what the script shows.
#include "cc_channel_filter.h"
#include "cea708_decoder.h"
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <string>
#include <vector>

namespace {

using fixtures::Container;
using fixtures::VideoCodec;

// Long enough for the last change expected below, at picture 130.
constexpr int kPictures = 150;

struct Read {
    // Both are filled in once the video has been decoded; the 1 keeps the divisions valid until
    // then.
    int64_t base_ms = 0, frame_ms = 1;
    std::vector<fixtures::FrameCaptions> frames;  // FFmpeg's, in presentation order
    // The first frame need not be at time 0, so its time is taken off before dividing; the
    // division rounds towards zero.
    int picture(const fixtures::FrameCaptions& f) const { return static_cast<int>((f.pts_ms - base_ms) / frame_ms); }
};

// The frames pass through a single filter in presentation order, since the channel and mode set in
// one frame apply to those after it. Frames with nothing kept are left out, and the rest keep
// their own pts for the decoder to time captions by.
std::string describe_608(const Read& r, captions::CcChannel channel) {
    captions::Cc608Filter f{};
    std::vector<fixtures::FrameCaptions> fed;
    for (const auto& frame : r.frames) {
        std::vector<uint8_t> kept(frame.cc_data.size());
        kept.resize(captions::cc608_filter_channel(f, channel, frame.cc_data.data(), frame.cc_data.size() / 3, kept.data()) * 3);
        if (!kept.empty()) fed.push_back({frame.pts_ms, kept});
    }
    std::string out;
    for (const auto& c : fixtures::DecodeCc608(fed, 0))
        out += "[" + c.text + "] " + std::to_string((c.start_ms - r.base_ms) / r.frame_ms) + "-" +
               std::to_string((c.end_ms - r.base_ms) / r.frame_ms) + "\n";
    return out;
}

// Nothing is filtered beforehand: the decoder gets the whole cc_data and picks out its service.
// One feed can produce several changes, so they are drained before the next frame. Each line gives
// the picture and the full text from then on, with [] for an empty screen.
std::string describe_708(const Read& r, int service) {
    captions::Cea708Decoder d(service, 1000);
    captions::CaptionChange c;
    std::string out;
    for (const auto& frame : r.frames) {
        d.feed(frame.cc_data.data(), frame.cc_data.size() / 3, frame.pts_ms);
        while (d.next_change(c)) out += std::to_string((c.time - r.base_ms) / r.frame_ms) + " [" + c.text + "]\n";
    }
    return out;
}

struct Row {
    const char* name;
    VideoCodec codec;
    Container container;
};

// The encoders' banners and notes would fill the test's output.
class EveryService : public ::testing::TestWithParam<Row> {
protected:
    // The log level is global to libavutil, so setting it once before the first row is enough.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
};

TEST_P(EveryService, FfmpegReadsItAndEachServiceDecodesAlone) {
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    options.codec = GetParam().codec;
    options.container = GetParam().container;
    options.script = fixtures::CaptionScript(kPictures);
    fixtures::PutEveryService(options.script);
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("v"));

    Read r;
    r.frames = fixtures::DecodeVideoCaptions(video.path);
    // Stops the test here on a mismatch, because front() below needs a frame and each frame is
    // matched to a picture of the script.
    ASSERT_EQ(r.frames.size(), static_cast<size_t>(kPictures));
    r.base_ms = r.frames.front().pts_ms;
    r.frame_ms = video.frame_ms;
    for (const auto& frame : r.frames) {
        // The index is checked with ASSERT before it is used on per_picture.
        const int p = r.picture(frame);
        ASSERT_GE(p, 0);
        ASSERT_LT(p, kPictures);
        // Rebuilds the bytes as the script has them, so that the comparison covers headers, parity
        // and triplet order.
        std::vector<uint8_t> written;
        for (const fixtures::CcTriplet& t : options.script.per_picture[static_cast<size_t>(p)])
            written.insert(written.end(), {t.header, t.byte1, t.byte2});
        if (written.empty()) written = {fixtures::kCcField1, 0x80, 0x80};  // the padding pair
        EXPECT_EQ(frame.cc_data, written) << "picture " << p;
    }

    // CC1 and CC3 can share the same pictures because they travel in different fields; CC2 and
    // CC4, the second channels of those fields, follow two pictures later.
    EXPECT_EQ(describe_608(r, captions::CcChannel::Cc1), "[FIRST ONE] 75-125\n");
    EXPECT_EQ(describe_608(r, captions::CcChannel::Cc2), "[SECOND TWO] 77-127\n");
    EXPECT_EQ(describe_608(r, captions::CcChannel::Cc3), "[THIRD THREE] 75-125\n");
    EXPECT_EQ(describe_608(r, captions::CcChannel::Cc4), "[FOURTH FOUR] 77-127\n");
    // The roll-up window shows two rows: at 110 the third line pushes "ROLL ONE" out.
    EXPECT_EQ(describe_708(r, 1),
              "40 [POP ON\\NWINDOW]\n60 [NEXT]\n80 []\n90 [ROLL ONE]\n100 [ROLL ONE\\NROLL TWO]\n"
              "110 [ROLL TWO\\NROLL THREE]\n130 []\n");
    // Painted text appears as it arrives, one letter per picture from 21 to 25, and later
    // characters are added to what is shown.
    EXPECT_EQ(describe_708(r, 2),
              "21 [P]\n22 [PA]\n23 [PAI]\n24 [PAIN]\n25 [PAINT]\n30 [PAINT {\\i1}\u266A{\\i0}]\n"
              "35 [PAINT {\\i1}\u266A\u2026\u2122{\\i0}]\n50 []\n51 [\u00E9\u250C\u2500\u2510]\n"
              "52 [\u00E9\u250C\u2500\u2510 \u215B\u33C4]\n70 []\n");
    // The script has no service 3, so text here would have come from another service.
    EXPECT_EQ(describe_708(r, 3), "");
}

// The last argument names each instance after its row; GoogleTest needs these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EveryService,
                         ::testing::Values(Row{"H264_MpegTs", VideoCodec::H264, Container::MpegTs},
                                           Row{"H264_Mp4", VideoCodec::H264, Container::Mp4},
                                           Row{"Hevc_Matroska", VideoCodec::Hevc, Container::Matroska},
                                           Row{"Mpeg2_MpegTs", VideoCodec::Mpeg2, Container::MpegTs}),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
