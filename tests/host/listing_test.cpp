// SPDX-License-Identifier: LGPL-2.1-or-later
// ListDemuxerStreams, resolved from the loaded plug-in as a host resolves it: every fixture kind
// lists the ids start takes, with the kind and code start announces, and nothing else; the
// caption services are those the first 10 s carry, after the container's streams.
#include "fixtures/broadcast.h"
#include "fixtures/captioned_video.h"
#include "fixtures/cea708.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the stream listing against hand-written tables and against what starting each listed id
// announces. Listing asks the plug-in for a count, then for the entries, and turns them into
// Listed rows; ExpectStartAgrees starts each of those rows in turn. The first test runs both over
// one file of each kind, one of them a remuxed copy tagged by CopyWithTags. The second calls the
// plug-in directly, with bad arguments and short arrays, and looks for leftovers. Each test builds
// its files in a scratch directory of its own.
struct Listed {
    int index;
    int32_t kind;
    std::string fourcc, language, label;
    bool operator==(const Listed& o) const {
        return index == o.index && kind == o.kind && fourcc == o.fourcc && language == o.language && label == o.label;
    }
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Listed;
// without it a failed comparison prints raw bytes. The quotes make the trailing blank of "ass "
// and empty strings visible.
void PrintTo(const Listed& l, std::ostream* os) {
    *os << l.index << " " << l.kind << " '" << l.fourcc << "' '" << l.language << "' '" << l.label << "'";
}

// Hands back the function pointer, so in List()(...) the second parentheses are the plug-in's
// call.
ListDemuxerStreams_fn List() { return qtest::PluginFunction<ListDemuxerStreams_fn>("ListDemuxerStreams"); }

// Two calls: a null array with room for 0 entries yields the count, then an array of exactly that
// size must yield the same count again.
std::vector<Listed> Listing(const std::string& path) {
    const std::wstring wide = qtest::Widen(path);
    const int32_t count = List()(DEMUXER_STREAM_LIST_VERSION, wide.c_str(), nullptr, nullptr, 0);
    EXPECT_GE(count, 0) << path;
    // The check above does not stop the function, so a refusal (-1) gets here. Cast to size_t it
    // would ask for a gigantic vector, hence the clamp to 0.
    std::vector<DemuxerStreamEntry> entries(static_cast<size_t>(count > 0 ? count : 0));
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, wide.c_str(), nullptr, entries.data(), count), count);
    std::vector<Listed> out;
    for (const DemuxerStreamEntry& e : entries) {
        // An id holds a fixed mark in some bits and the stream's index in others. The mark is
        // checked here because the next line masks it off: mark | 1 becomes index 1.
        EXPECT_EQ(e.stream_id & DEMUXER_STREAM_ID_MARK_BITS, DEMUXER_STREAM_ID_MARK);
        out.push_back({static_cast<int>(e.stream_id & DEMUXER_STREAM_INDEX_BITS), e.sample_kind,
                       qtest::Fourcc(e.fourcc), e.language, e.label});
    }
    return out;
}

// What start announces on each listed id: the same kind and code.
void ExpectStartAgrees(const std::string& path, const std::vector<Listed>& listed) {
    // Each id gets a fresh instance, so nothing started for one row carries over to the next. An
    // empty list checks nothing here; the caller's comparison alone covers it.
    for (const Listed& l : listed) {
        SCOPED_TRACE(l.index);
        qtest::Instance inst(path);
        ASSERT_EQ(inst.select_and_start(l.index), 1);
        // Position 0 among the started streams, not the listed id: only one stream was selected.
        const StreamInfo* info = qtest::Api().getstreaminfo_api(inst.handle(), 0);
        EXPECT_EQ(info->sample_kind, l.kind);
        EXPECT_EQ(qtest::Fourcc(info->fourcc), l.fourcc);
    }
}

// A copy of src whose stream `stream` carries a language and a title, as muxers write them.
void CopyWithTags(const std::string& src, const std::string& dst, int stream, const char* language, const char* title) {
    AVFormatContext* in = nullptr;
    ASSERT_GE(avformat_open_input(&in, src.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    // The format is named outright, so the extension of dst does not choose the container.
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "matroska", dst.c_str()), 0);
    // Every stream is copied in its order, so a packet's stream_index is good for both files and
    // the ids stay the same.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar);
        // A tag taken from the source container may not suit the new one; 0 lets the muxer choose.
        st->codecpar->codec_tag = 0;
        // Only a hint: avformat_write_header may replace it, which is why packets are rescaled
        // below from the time base read after the header.
        st->time_base = in->streams[i]->time_base;
        if (static_cast<int>(i) == stream) {
            av_dict_set(&st->metadata, "language", language, 0);
            av_dict_set(&st->metadata, "title", title, 0);
        }
    }
    ASSERT_GE(avio_open(&out->pb, dst.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[pkt->stream_index]->time_base);
        // Takes over the packet's reference and leaves pkt blank, so the loop needs no
        // av_packet_unref.
        av_interleaved_write_frame(out, pkt);
    }
    av_packet_free(&pkt);
    // Flushes the packets still held for interleaving, so it has to come before the output is
    // closed. The context is freed last because pb is reached through it and is not closed by
    // freeing it.
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// The log level is global to libavutil, so it is silenced for the whole suite, which feeds in bad
// sources on purpose. Afterwards it goes to AV_LOG_INFO, the library's default, not to a saved
// value.
class ListStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
    static void TearDownTestSuite() { av_log_set_level(AV_LOG_INFO); }
};

const std::vector<fixtures::Event> kCues = {{500, 1500, "One", {}}, {2500, 1500, "Two", {}}};

TEST_F(ListStreams, EveryFixtureKindListsWhatStartServes) {
    qtest::ScratchDir dir;
    fixtures::WriteSrtFile(dir.file("a.srt"), kCues);
    fixtures::WriteAssFile(dir.file("a.ass"), kCues);
    fixtures::WriteWebVttFile(dir.file("a.vtt"), "WEBVTT\n", {{500, 1500, "One", "", ""}, {2500, 1500, "Two", "", ""}});
    qtest::WriteFile(dir.file("a.ttml"), fixtures::TtmlDocument(kCues));
    fixtures::WriteEbuStlFile(dir.file("ebu.txt"), fixtures::StlCues(2));
    const fixtures::Written mkv = fixtures::Write(fixtures::DefaultSample(), dir.file("default.mkv"));
    // Stream 1 is the SubRip one. Its title takes the place of the codec name as label, while
    // untagged stream 2 keeps "hdmv_pgs_subtitle".
    CopyWithTags(mkv.path, dir.file("tagged.mkv"), 1, "chi", "Chinese (GBK)");
    const fixtures::Written stpp = fixtures::WriteTtmlMp4(dir.file("stpp.mp4"), kCues, false);
    fixtures::WriteMp4TextTrack(dir.file("wvtt.mp4"), fixtures::WvttTrack(kCues, 1, false));

    fixtures::CaptionedVideoOptions options;
    options.script = fixtures::CaptionScript(150);
    // Has to precede the writing of the file: the row below expects CC1 to CC4 and two 708
    // services.
    fixtures::PutEveryService(options.script);
    options.dvb_events = {{1000, 0, "", {{10, 10, 20, 20, fixtures::kSafeColours[0]}}}, {3000, 0, "", {}}};
    const fixtures::CaptionedVideo every = fixtures::WriteCaptionedVideo(options, dir.file("every.ts"));
    // The ids expected below rest on this: the container's streams take 0 and 1, so the services
    // after CC1 count from 2.
    ASSERT_EQ(every.dvb_index, 1);

    fixtures::MediaSpec plain;
    plain.layout = "va";
    plain.duration_ms = 2000;
    const fixtures::Written no_subtitles = fixtures::Write(plain, dir.file("plain.mkv"));
    fixtures::CaptionedVideoOptions bare;
    bare.carriage = fixtures::CaptionCarriage::None;
    bare.script = fixtures::CaptionScript(50);
    const fixtures::CaptionedVideo uncaptioned = fixtures::WriteCaptionedVideo(bare, dir.file("bare.ts"));

    constexpr int32_t kText = kSampleKindText, kPicture = kSampleKindPicture;
    struct Row {
        const char* name;
        std::string path;
        std::vector<Listed> listed;
    };
    // Codes are four characters, short ones padded with a blank. Rows compare in order, so a right
    // set of streams in the wrong order fails. An empty list means a count of 0, which is not the
    // -1 of a refusal.
    const Row rows[] = {
        {"SubRip file", dir.file("a.srt"), {{0, kText, "text", "", "subrip"}}},
        {"ASS file", dir.file("a.ass"), {{0, kText, "ass ", "", "ass"}}},
        {"WebVTT file", dir.file("a.vtt"), {{0, kText, "text", "", "webvtt"}}},
        {"TTML file (served as SubRip text)", dir.file("a.ttml"), {{0, kText, "text", "", "ttml"}}},
        {"EBU-STL file named .txt", dir.file("ebu.txt"), {{0, kText, "ebus", "", "ebu_stl"}}},
        {"Matroska", mkv.path, {{1, kText, "text", "", "subrip"}, {2, kPicture, "hpgs", "", "hdmv_pgs_subtitle"}}},
        {"Matroska with a language and a title", dir.file("tagged.mkv"),
         {{1, kText, "text", "chi", "Chinese (GBK)"}, {2, kPicture, "hpgs", "", "hdmv_pgs_subtitle"}}},
        {"MP4 stpp", stpp.path, {{stpp.subtitle_index, kText, "stpp", "", "stpp"}}},
        {"MP4 wvtt", dir.file("wvtt.mp4"), {{0, kText, "wvtt", "", "wvtt"}}},
        // Two streams: CC2 is 2, CC3 3, CC4 4, 708 service 1 is 5, service 2 is 6.
        {"captioned video and DVB",
         every.path,
         {{0, kText, "c608", "", "CC1"},
          {1, kPicture, "dvb ", "", "dvb_subtitle"},
          {2, kText, "c608", "", "CC2"},
          {3, kText, "c608", "", "CC3"},
          {4, kText, "c608", "", "CC4"},
          {5, kText, "c708", "", "708 service 1"},
          {6, kText, "c708", "", "708 service 2"}}},
        {"audio and video", no_subtitles.path, {}},
        {"video without captions", uncaptioned.path, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Listed> listed = Listing(row.path);
        EXPECT_EQ(listed, row.listed);
        // Starts what was really listed, not what the row expects, so a surplus id is tried too.
        ExpectStartAgrees(row.path, listed);
    }
}

// The call's own contract: another version, a null path, a source that is no media file are
// refused; a list longer than the room given is counted in full and written as far as it fits;
// nothing is left behind (the temporary copy of a text file, open descriptors).
TEST_F(ListStreams, RefusalsRoomAndCleanUp) {
    qtest::ScratchDir dir;
    const fixtures::Written mkv = fixtures::Write(fixtures::DefaultSample(), dir.file("default.mkv"));
    const std::wstring path = qtest::Widen(mkv.path);
    DemuxerStreamEntry entries[2];
    // A known pattern in every byte, so an entry the call did not write can be told from one it
    // did.
    std::memset(entries, 0xAB, sizeof entries);
    // Each refusal spoils one argument of a call that is otherwise good.
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION + 1, path.c_str(), nullptr, entries, 2), -1);
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, nullptr, nullptr, entries, 2), -1);
    // A null array is refused once room is claimed for it; with room 0 it is the counting call.
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, path.c_str(), nullptr, nullptr, 1), -1);
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, path.c_str(), nullptr, entries, -1), -1);
    qtest::WriteFile(dir.file("notes"), "Shopping: milk, bread\nCall the plumber on Monday\n");
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, qtest::Widen(dir.file("notes")).c_str(), nullptr, entries, 2), -1);
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, qtest::Widen(dir.file("missing.mkv")).c_str(), nullptr, entries, 2), -1);

    // The file has two subtitle streams and there is room for one: the return value is still 2.
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, path.c_str(), nullptr, entries, 1), 2);
    EXPECT_EQ(entries[0].stream_id, DEMUXER_STREAM_ID_MARK | 1u);
    EXPECT_EQ(entries[1].stream_id, 0xABABABABu); // beyond the room given: untouched

    qtest::ScopedTmpDir tmp;
    fixtures::WriteSrtFile(dir.file("gbk.srt"), kCues, "GBK");
    // Taken just before the two calls below, one on a text file and one on a container, so that a
    // descriptor left open by either shows in the last check.
    const int descriptors = qtest::FileDescriptors();
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, qtest::Widen(dir.file("gbk.srt")).c_str(), nullptr, entries, 2), 1);
    EXPECT_EQ(List()(DEMUXER_STREAM_LIST_VERSION, path.c_str(), nullptr, entries, 2), 2);
    EXPECT_TRUE(tmp.entries().empty());
    EXPECT_EQ(qtest::FileDescriptors(), descriptors);
}

}  // namespace
