// SPDX-License-Identifier: LGPL-2.1-or-later
// DVB teletext in MPEG-TS through the table: the text of the subtitle page, with the times of
// its page transmissions; index pages and unlisted pages never show.
#include "fixtures/broadcast.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Expected {
    int64_t start_ms, end_ms;
    std::string text;
};

void expect_samples(const std::vector<qtest::Sample>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].kind, 5);
        EXPECT_EQ(got[i].start, expected[i].start_ms * qtest::kTicksPerMs);
        EXPECT_EQ(got[i].start + got[i].duration, expected[i].end_ms * qtest::kTicksPerMs);
        EXPECT_EQ(got[i].text, expected[i].text);
    }
}

// The rows as sent (tests/fixtures/teletext.cpp): page 888 shows rows 20 and 22 from 1 s until
// the empty page at 3.5 s, then row 21 from 5 s to 7 s; page 777 is a subtitle page too, but
// the PMT lists 888. Lines of a page come joined by the ASS line break, as FFmpeg writes them.
const std::vector<Expected> kPage888 = {
    {1000, 3500, "Hello, teletext!\\NSecond row\\n"},
    {5000, 7000, "Third subtitle\\n"},
};

TEST(Teletext, TheListedSubtitlePageAsText) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("teletext.ts");
    fixtures::WriteTeletextTs(path, fixtures::TeletextSubtitles());
    qtest::Instance inst(path);
    qtest::LogCapture log;
    ASSERT_EQ(inst.select_and_start(0), 1) << log.dump();
    const StreamInfo* info = qtest::Api().getstreaminfo_api(inst.handle(), 0);
    EXPECT_EQ(info->sample_kind, 5);
    EXPECT_EQ(std::memcmp(&info->fourcc, "dvbt", 4), 0);
    expect_samples(qtest::ReadAll(inst), kPage888);
}

// Without a listed subtitle page, every page whose header has the subtitle flag shows; the
// index page still never does.
TEST(Teletext, EverySubtitlePageWhenNoneIsListed) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("teletext.ts");
    fixtures::TeletextStream stream = fixtures::TeletextSubtitles();
    stream.listed = {{1, 1, 0x00, "eng"}};
    fixtures::WriteTeletextTs(path, stream);
    qtest::Instance inst(path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    std::vector<Expected> expected = kPage888;
    // Half a second stays half a second: a short sample is lengthened, but never over the next
    // event, here the empty page.
    expected.push_back({9000, 9500, "Other language\\n"});
    expect_samples(qtest::ReadAll(inst), expected);
}

TEST(Teletext, SeekLandsOnThePageShowing) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("teletext.ts");
    fixtures::WriteTeletextTs(path, fixtures::TeletextSubtitles());
    qtest::Instance inst(path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    const int64_t landed = qtest::Api().demuxer_seek_api(inst.handle(), 4500 * qtest::kTicksPerMs, 0, 0);
    ASSERT_NE(landed, -1);
    const qtest::Sample s = qtest::Fetch(inst.handle(), inst.stream_id());
    EXPECT_EQ(s.start, 5000 * qtest::kTicksPerMs);
    EXPECT_EQ(s.text, "Third subtitle\\n");
}

} // namespace
