// SPDX-License-Identifier: LGPL-2.1-or-later
// Captioned video files from our generator, read at the packet level as the plug-in will read
// them (walker, pts window, CC1 filter, FFmpeg's 608 decoder), against what the rows expect and
// against FFmpeg's own reading (the video decoded for its A53 side data).
#include "cc_filter.h"
#include "mpeg2_user_data.h"
#include "nal_walk.h"
#include "reorder_window.h"
#include "sps_reorder.h"
#include "fixtures/captioned_video.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::CaptionCarriage;
using fixtures::Container;
using fixtures::VideoCodec;

// The bytes are copied out of the AVPacket, so a Packet stays valid after the demuxer and its
// buffers are gone.
struct Packet {
    // Milliseconds, rescaled from the stream's time base. The side data comparison checks it for
    // equality with the decoder's pts_ms, so both must round the same way.
    int64_t pts_ms;
    std::vector<uint8_t> data;
};

// The codec travels with the data because read_ours chooses its parser and its reorder depth by
// it. The extradata is empty when the stream has none.
struct Packets {
    VideoCodec codec;
    std::vector<uint8_t> extradata;
    std::vector<Packet> packets;  // the video stream's, in file (decoding) order
};

struct InputCloser {
    // avformat_close_input wants a pointer to the pointer so that it can null it. Here it nulls
    // the by-value parameter, which is enough because unique_ptr drops its own copy.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

// Demuxes without decoding: each packet of stream 0 is copied in file order. A file that cannot be
// opened gives an empty packet list, and no failure is recorded at this point.
Packets read_video(const std::string& path, VideoCodec codec) {
    Packets out{codec, {}, {}};
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return out;
    std::unique_ptr<AVFormatContext, InputCloser> ctx(raw);
    // ASSERT_GE would not compile here, since gtest's fatal assertions return from a void function
    // and this one returns a value. What the call reads ahead is buffered, so the loop below still
    // gets the packets from the start.
    EXPECT_GE(avformat_find_stream_info(ctx.get(), nullptr), 0);
    // Stream 0 is taken to be the video, and the loop below filters on the same index. A fixture
    // with another stream first would need both places changed.
    const AVStream* st = ctx->streams[0];
    // With no extradata this is a null pointer plus 0, an empty range, and the vector stays empty.
    out.extradata.assign(st->codecpar->extradata, st->codecpar->extradata + st->codecpar->extradata_size);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx.get(), pkt) >= 0) {
        if (pkt->stream_index == 0)
            out.packets.push_back({av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000}),
                                   std::vector<uint8_t>(pkt->data, pkt->data + pkt->size)});
        // Runs for skipped packets too, because each successful av_read_frame hands over a new
        // reference that would otherwise leak.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return out;
}

// The result of one pass, kept at two stages: as the pictures leave the window, and as they leave
// the CC1 filter. A test can thus tell an extraction or order error from a filter error.
struct OurReading {
    // The depth read from the stream, even when an override was used for the window. It stays -1
    // when no sequence parameter set gave one.
    int depth = -1;
    bool carries = false;                          // the probe: valid field-1 pairs seen
    std::vector<fixtures::FrameCaptions> ordered;  // per captioned picture in pts order, all triplets
    std::vector<fixtures::FrameCaptions> fed;      // what passed the CC1 filter, per picture
};

// depth_override >= 0 replaces the depth the SPS gives.
OurReading read_ours(const Packets& v, int depth_override = -1) {
    // Each packet goes through the caption extractor, then the reorder window, then the filter.
    // The probe looks at the triplets before the window, so it depends neither on order nor on
    // channel.
    OurReading r;
    std::vector<uint8_t> scratch_bytes(captions::kNalScratchBytes);
    captions::NalScratch scratch{scratch_bytes.data(), scratch_bytes.size()};
    // MPEG-2 falls to H264 here too. That has no effect, because nal_codec and format are used for
    // extraction and depth in the branches that exclude MPEG-2.
    const captions::NalCodec nal_codec = v.codec == VideoCodec::Hevc ? captions::NalCodec::Hevc : captions::NalCodec::H264;
    const captions::NalFormat format = captions::nal_format_from_extradata(nal_codec, v.extradata.data(), v.extradata.size());
    if (v.codec == VideoCodec::Mpeg2) {
        // MPEG-2 takes a constant, so no header is parsed for it.
        r.depth = captions::kMpeg2ReorderDepth;
    } else {
        // The extradata is asked first. A result of -1 means that it held no usable parameter set,
        // and then the first packet is searched for one.
        r.depth = captions::extradata_reorder_depth(nal_codec, v.extradata.data(), v.extradata.size(), scratch);
        if (r.depth < 0 && !v.packets.empty())
            r.depth = captions::nal_reorder_depth(format, v.packets[0].data.data(), v.packets[0].data.size(), scratch);
    }
    auto window = std::make_unique<captions::ReorderWindow>();
    // The override goes to the window alone and r.depth keeps the stream's value. With 0, pictures
    // pass straight through in decoding order.
    captions::reorder_window_init(*window, depth_override >= 0 ? depth_override : r.depth);
    // One filter serves the whole file, since the caption mode and the current channel carry over
    // from one picture to the next.
    captions::Cc608Filter filter{};
    // Must run on what the window releases, not on packets as they arrive: a mode command or
    // channel switch applies to the pairs after it in pts order, so filtering first would keep or
    // drop the wrong pairs.
    auto take = [&](const captions::CaptionPicture* p) {
        const std::vector<uint8_t> all(p->triplets.bytes, p->triplets.bytes + p->triplets.count * 3);
        r.ordered.push_back({p->pts, all});
        std::vector<uint8_t> kept(all.size());
        // The filter returns a count of triplets, not bytes. The buffer starts at the size of the
        // input, as if all were kept, and is then cut: 1 triplet kept of 4 leaves 3 of 12 bytes.
        kept.resize(captions::cc608_filter_cc1(filter, all.data(), p->triplets.count, kept.data()) * 3);
        // A picture whose triplets were all dropped is missing from fed but still listed in
        // ordered, so the two lists cannot be matched by index.
        if (!kept.empty()) r.fed.push_back({p->pts, kept});
    };
    auto picture = std::make_unique<captions::CaptionPicture>();
    // The picture is reset for each packet, so that triplets of one packet cannot end up under the
    // pts of the next.
    for (const Packet& pkt : v.packets) {
        *picture = {};
        picture->pts = pkt.pts_ms;
        const int blocks = v.codec == VideoCodec::Mpeg2
                               ? captions::extract_mpeg2_captions(pkt.data.data(), pkt.data.size(), picture->triplets)
                               : captions::extract_nal_captions(format, pkt.data.data(), pkt.data.size(), scratch, picture->triplets);
        // Pictures without a caption block do not enter the window, so its depth counts captioned
        // pictures. That still suffices, as leaving pictures out cannot raise how many overtake
        // another. A block without usable triplets counts as a block and does enter.
        if (blocks == 0) continue;
        // Stays true once a single valid field-1 pair is seen. Padding pairs count, which is why
        // the "padding only" row expects true with no captions.
        r.carries = r.carries || captions::has_field1_pairs(picture->triplets.bytes, picture->triplets.count);
        // A push releases at most one picture, so up to depth pictures are still held when the
        // packets end. The drain loop below hands them over; without it the last captions of the
        // file would be lost.
        if (const captions::CaptionPicture* out = captions::reorder_window_push(*window, *picture)) take(out);
    }
    while (const captions::CaptionPicture* out = captions::reorder_window_drain(*window)) take(out);
    return r;
}

// ---- Rows ----

struct Expected {
    // Rows of a roll-up caption are joined with a newline, as in the last entry of
    // kPopOnAndRollUp.
    std::string text;
    // Counted from picture 0. The caption appears at start and is replaced or erased at end: the
    // interleaved row sends its end-of-caption at 25 and its erase at 50, which gives 25-50.
    int start, end;  // pictures
};

void pop_on_and_roll_up(fixtures::CaptionScript& s, int channel = 1) { fixtures::PutPopOnAndRollUp(s, channel); }
// One list serves nearly all rows, so codec, container and carriage are what varies. When the
// second line rolls in at picture 90 the first caption ends and a new one with both lines begins,
// hence three entries for two scripts.
const std::vector<Expected> kPopOnAndRollUp = {
    {"HELLO", 25, 50}, {"ROLL ONE", 62, 90}, {"ROLL ONE\nROLL TWO", 90, 120}};

// What FFmpeg's own reading (movie=F[out0+subcc], data_field auto) makes of the row.
enum class Ffmpeg { Same, Differs, Nothing };

struct Row {
    // Also becomes the test's name, with anything but letters and digits turned into an
    // underscore. Two names must still differ after that, as gtest demands unique ones.
    const char* name;
    VideoCodec codec;
    Container container;
    CaptionCarriage carriage;
    // Fills the caption script and may also change other options, such as b_frames or
    // field2_first. It runs after the row's codec, container and carriage are set.
    std::function<void(fixtures::CaptionedVideoOptions&)> script;
    std::vector<Expected> expected;
    // Kept apart from expected, because a stream can carry valid pairs and still show no caption.
    bool carries;
    Ffmpeg ffmpeg;           // FFmpeg's reading with its default data_field
    bool same_side_data;     // FFmpeg's A53 side data equals our triplets, picture by picture
};

std::vector<Row> rows() {
    auto standard = [](fixtures::CaptionedVideoOptions& s) { pop_on_and_roll_up(s.script); };
    return {
        {"H.264 in MPEG-TS", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"H.264 in MP4", VideoCodec::H264, Container::Mp4, CaptionCarriage::Standard, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"H.264 in Matroska", VideoCodec::H264, Container::Matroska, CaptionCarriage::Standard, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"H.264 without B-frames", VideoCodec::H264, Container::Mp4, CaptionCarriage::Standard,
         [](fixtures::CaptionedVideoOptions& s) { s.b_frames = false; pop_on_and_roll_up(s.script); }, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"HEVC in MPEG-TS", VideoCodec::Hevc, Container::MpegTs, CaptionCarriage::Standard, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"MPEG-2 in MPEG-TS", VideoCodec::Mpeg2, Container::MpegTs, CaptionCarriage::Standard, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"MPEG-2, DVD user data", VideoCodec::Mpeg2, Container::MpegTs, CaptionCarriage::DvdUserData, standard, kPopOnAndRollUp, true, Ffmpeg::Same, false},
        {"CC1 and CC2 interleaved in field 1", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
         [](fixtures::CaptionedVideoOptions& s) {
             // CC1 loads HELLO from picture 5 and shows it at 25. In between and afterwards CC2
             // loads, shows, rolls up and erases in the same field. If CC2's pairs leaked through,
             // its erase at 40 would end HELLO before the expected 50.
             fixtures::Cea608 cc1, cc2;
             cc2.channel = 2;
             s.script.put(5, cc1.load_pop_on("HELLO"));
             int p = s.script.put(14, cc2.load_pop_on("BONJOUR"));
             s.script.put(p, cc2.end_of_caption());
             s.script.put(25, cc1.end_of_caption());
             // put returns the picture after the last one it used, so the text follows directly on
             // the roll-up command.
             p = s.script.put(27, cc2.roll_up_2());
             s.script.put(p, cc2.text("SALUT"));
             s.script.put(40, cc2.erase_displayed());
             s.script.put(50, cc1.erase_displayed());
         },
         {{"HELLO", 25, 50}}, true, Ffmpeg::Differs, true},
        {"the first triplet is field 2", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
         [](fixtures::CaptionedVideoOptions& s) { s.field2_first = true; pop_on_and_roll_up(s.script); }, kPopOnAndRollUp, true, Ffmpeg::Nothing, true},
        {"begins in the middle of a pop-on caption", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard,
         [](fixtures::CaptionedVideoOptions& s) {
             // Text and end-of-caption come without the resume caption loading that should precede
             // them. The filter holds everything back until the first caption mode command, so
             // LATE TEXT is absent from the expected list, while the unfiltered reading differs.
             fixtures::Cea608 cc;
             int p = s.script.put(0, cc.text("LATE TEXT"));
             s.script.put(p, cc.end_of_caption());
             s.script.put(12, cc.erase_displayed());
             pop_on_and_roll_up(s.script);
         },
         kPopOnAndRollUp, true, Ffmpeg::Differs, true},
        {"SEI without trailing bits", VideoCodec::H264, Container::MpegTs, CaptionCarriage::NoTrailingBits, standard, kPopOnAndRollUp, true, Ffmpeg::Nothing, false},
        {"malformed SEI sizes", VideoCodec::H264, Container::MpegTs, CaptionCarriage::MalformedFirst, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"emulation prevention inside cc_data", VideoCodec::H264, Container::Mp4, CaptionCarriage::ZeroTriplets, standard, kPopOnAndRollUp, true, Ffmpeg::Same, true},
        {"the DirecTV form", VideoCodec::H264, Container::MpegTs, CaptionCarriage::DirecTv, standard, kPopOnAndRollUp, true, Ffmpeg::Nothing, false},
        {"padding only", VideoCodec::H264, Container::MpegTs, CaptionCarriage::Standard, [](fixtures::CaptionedVideoOptions&) {}, {}, true, Ffmpeg::Same, true},
        {"no cc_data", VideoCodec::H264, Container::Mp4, CaptionCarriage::None, standard, {}, false, Ffmpeg::Same, true},
    };
}

// Turns times into picture numbers with integer division. With a base of 1400 ms and 40 ms per
// picture, a start of 2400 ms gives (2400 - 1400) / 40 = 25. An empty list gives an empty string,
// which the Nothing rows rely on.
std::string describe(const std::vector<fixtures::DecodedCaption>& captions, int64_t base_ms, int64_t frame_ms) {
    std::string out;
    for (const auto& c : captions)
        out += "[" + c.text + "] " + std::to_string((c.start_ms - base_ms) / frame_ms) + "-" +
               std::to_string((c.end_ms - base_ms) / frame_ms) + "\n";
    return out;
}
// Must print in exactly the format of the overload above, since the tests compare the two strings.
std::string describe(const std::vector<Expected>& expected) {
    std::string out;
    for (const auto& e : expected) out += "[" + e.text + "] " + std::to_string(e.start) + "-" + std::to_string(e.end) + "\n";
    return out;
}

// The video decoders log every damaged SEI of the rows that carry them on purpose.
class CaptionFixture : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        // FFmpeg's log level is global to the process. Without the restore in TearDownTestSuite,
        // the tests that run later in this binary would stay silent too.
        saved_level_ = av_log_get_level();
        av_log_set_level(AV_LOG_QUIET);
    }
    static void TearDownTestSuite() { av_log_set_level(saved_level_); }
    static int saved_level_;
};
int CaptionFixture::saved_level_ = 0;

TEST_P(CaptionFixture, PacketReadingGivesTheRowsCaptions) {
    const Row& row = GetParam();
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    options.codec = row.codec;
    options.container = row.container;
    options.carriage = row.carriage;
    options.script = fixtures::CaptionScript(150);
    // Has to follow the assignment of the script above, which would otherwise replace what the row
    // has put into it.
    row.script(options);
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("v"));

    const std::vector<fixtures::FrameCaptions> reference = fixtures::DecodeVideoCaptions(video.path);
    // front() on the next line needs at least one picture, so the test stops here if the decoder
    // gave none.
    ASSERT_FALSE(reference.empty());
    const int64_t base = reference.front().pts_ms;  // picture 0
    const OurReading ours = read_ours(read_video(video.path, row.codec));

    EXPECT_EQ(ours.carries, row.carries);
    // Field 0 decodes the first field alone. The fed list is already in pts order and reduced to
    // CC1, so it is compared with the row whatever FFmpeg's own reading gives.
    EXPECT_EQ(describe(fixtures::DecodeCc608(ours.fed, 0), base, video.frame_ms), describe(row.expected));
    // A stream with B-frames must report a depth of at least 1, which also shows that a parameter
    // set was found and not -1 returned. MPEG-2 is left out because its depth is a constant.
    if (options.b_frames && row.codec != VideoCodec::Mpeg2) {
        EXPECT_GE(ours.depth, 1);
    }

    // The same decoder on the unfiltered side data, with the field chosen automatically. The
    // difference between the two readings is thus the filter, the field choice and our extraction.
    const std::string ffmpeg = describe(fixtures::DecodeCc608(reference, -1), base, video.frame_ms);
    switch (row.ffmpeg) {
    case Ffmpeg::Same: EXPECT_EQ(ffmpeg, describe(row.expected)); break;
    // The second check keeps an empty result from passing as different, since Nothing covers that
    // case.
    case Ffmpeg::Differs: EXPECT_NE(ffmpeg, describe(row.expected)); EXPECT_NE(ffmpeg, ""); break;
    case Ffmpeg::Nothing: EXPECT_EQ(ffmpeg, ""); break;
    }
    if (row.same_side_data) {
        std::vector<fixtures::FrameCaptions> with_data;
        // The reference also lists decoded pictures without captions. They are dropped, because
        // ordered has entries for captioned pictures alone and the two are matched by index.
        for (const auto& f : reference)
            if (!f.cc_data.empty()) with_data.push_back(f);
        // Fatal, so that the loop cannot index past the end of the shorter list.
        ASSERT_EQ(ours.ordered.size(), with_data.size());
        for (size_t i = 0; i < with_data.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ours.ordered[i].pts_ms, with_data[i].pts_ms);
            // Compares ordered, not fed: the side data holds all triplets, including field 2, CC2
            // and padding.
            EXPECT_EQ(ours.ordered[i].cc_data, with_data[i].cc_data);
        }
    }
}

// gtest accepts letters, digits and underscores in a parameter name, so "H.264 in MP4" becomes
// H_264_in_MP4.
INSTANTIATE_TEST_SUITE_P(Rows, CaptionFixture, ::testing::ValuesIn(rows()), [](const ::testing::TestParamInfo<Row>& row_info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (const char* p = row_info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Read in decoding order, the captions of a B-frame stream come out garbled: the window is what
// puts them right (the same file reads correctly in the row above).
TEST(CaptionFixtureOrder, WithoutTheWindowTheTextIsGarbled) {
    qtest::ScratchDir dir;
    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(150);
    pop_on_and_roll_up(options.script);
    const fixtures::CaptionedVideo video = fixtures::WriteCaptionedVideo(options, dir.file("v.ts"));
    // An override of 0 makes the window release each picture as it is pushed, so the filter and
    // the decoder see decoding order while all else stays as in the rows.
    const OurReading decoding_order = read_ours(read_video(video.path, VideoCodec::H264), 0);
    const std::vector<fixtures::DecodedCaption> captions = fixtures::DecodeCc608(decoding_order.fed, 0);
    // Some caption must come out: the point is garbled text, not missing text, and front() needs
    // an element.
    ASSERT_FALSE(captions.empty());
    EXPECT_NE(captions.front().text, "HELLO");
}

}  // namespace
