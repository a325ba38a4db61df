// SPDX-License-Identifier: LGPL-2.1-or-later
// The table, the constant operations, stream selection, creation and teardown, as a host sees
// them through dlopen.
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qtest::Api;
using qtest::LogCapture;

namespace {

// Drives the plug-in through the function table that ExportDemuxerAPIs fills, and pins what a host
// sees before a stream is started: table layout, return values, log lines and how long a path or
// set name may be. The paths name no real file, because creation succeeds without one. Where log
// lines are counted, the LogCapture is made just before the call under test, so that lines from
// earlier calls stay out of the count.
TEST(Table, EverySlotFilledAndRefilledAlike) {
    DemuxerApiTable a{}, b{};
    auto fill = qtest::PluginFunction<ExportDemuxerAPIs_fn>("ExportDemuxerAPIs");
    EXPECT_EQ(fill(&a), 1);
    EXPECT_EQ(fill(&b), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Reads the table as a bare array of pointers, so the checks hold for slot positions and not
    // just for member names. With 8-byte pointers slot 10 lies at byte 80, the offset compared
    // below.
    const void* const* slots = reinterpret_cast<const void* const*>(&a);
    for (int i = 0; i < 16; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    // Slot 10 is start and slot 9 the seek capability (it answers 1, start refuses a bare instance).
    EXPECT_EQ(reinterpret_cast<const char*>(&a) + 80,
              reinterpret_cast<const char*>(&a.demuxer_start_api));
    // Called through the raw slot with a null handle, so the function has to answer without
    // reading an instance.
    EXPECT_EQ(reinterpret_cast<demuxer_get_dynamic_seekcap_fn>(slots[9])(nullptr), 1);
}

TEST(Table, ConstantOperationsTouchNothing) {
    const auto& api = Api();
    qtest::Instance inst("/nonexistent.mkv");
    ASSERT_TRUE(inst);
    DemuxHandle h = inst.handle();
    StreamInfo before;
    // A copy is needed here: the call returns the address of the instance's own block, and
    // comparing that block with itself later would succeed whatever had changed.
    std::memcpy(&before, api.getstreaminfo_api(h, 0), sizeof before);
    EXPECT_EQ(api.demuxer_introduce_api(), 0);
    EXPECT_EQ(api.reset_source(h, L"ignored", 7), 1);
    EXPECT_EQ(api.demuxer_create_sourceinfo_api(h), 0);
    EXPECT_EQ(api.demuxer_create_metadata_api(h), 0);
    EXPECT_EQ(api.demuxer_get_dynamic_seekcap_api(h), 1);
    EXPECT_EQ(api.demuxer_adv_setting_api(h, nullptr), 0);
    EXPECT_EQ(std::memcmp(&before, api.getstreaminfo_api(h, 0), sizeof before), 0);
}

TEST(StreamInfoBlock, ZeroBeforeStartAndStableAddress) {
    qtest::Instance inst("/nonexistent.mkv");
    StreamInfo* a = Api().getstreaminfo_api(inst.handle(), 0);
    // The second argument does not choose a block: 0 and 99 yield the same address.
    StreamInfo* b = Api().getstreaminfo_api(inst.handle(), 99);
    EXPECT_EQ(a, b);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a);
    // ASSERT stops at the first byte that is not zero, where EXPECT would report a failure for
    // each one.
    for (size_t i = 0; i < sizeof(StreamInfo); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// An id is accepted when bit 15 is set and bit 14 clear. 0x8002 & 0xC000 is 0x8000 and passes;
// 0xC002 gives 0xC000 and 0x4002 gives 0x4000, and both are refused. Bits above 15 play no part in
// the decision.
TEST(SelectStream, MarkBitsDecide) {
    struct Row {
        const char* name;
        uint32_t id;
        int32_t result;
    };
    const Row rows[] = {
        {"index 2", 0x8002, 1},
        {"index 0", 0x8000, 1},
        {"index 16383", 0xBFFF, 1},
        {"high bits kept in the id", 0x18005, 1},
        {"both mark bits clear", 0x0002, -1},
        {"both mark bits set", 0xC002, -1},
        {"only bit 14", 0x4002, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new instance for each row, so no selection carries over. It comes before the capture,
        // which keeps the lines of creation out of the count of one.
        qtest::Instance inst("/nonexistent.mkv");
        LogCapture log;
        EXPECT_EQ(Api().demuxer_add_select_stream_api(inst.handle(), row.id, 0), row.result);
        if (row.result == 1) {
            ASSERT_EQ(log.entries().size(), 1u);
            EXPECT_EQ(log.entries()[0].format, L"[Quobix]add select stream id%d");
            // The id is logged whole and in decimal, mark bit included: 0x8002 appears as 32770
            // and 0x18005 as 98309.
            EXPECT_EQ(log.entries()[0].text,
                      L"[Quobix]add select stream id" + std::to_wstring(static_cast<int>(row.id)));
        } else {
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

TEST(SelectStream, RefusalKeepsThePreviousSelection) {
    // Selection 0x8003 then a refused id: start later checks index 3, which fails for a
    // missing file before the index is looked at, so probe the selection by a delivery's id test.
    qtest::Instance inst("/nonexistent.mkv");
    ASSERT_EQ(Api().demuxer_add_select_stream_api(inst.handle(), 0x8003, 0), 1);
    EXPECT_EQ(Api().demuxer_add_select_stream_api(inst.handle(), 0xC001, 0), -1);
    // Answers 1 although neither 7 nor 3 carries the mark bit that the add call demands.
    EXPECT_EQ(Api().demuxer_changeselect_stream_api(inst.handle(), 7, 3), 1);
}

TEST(Create, LogsAndRefusesPathsThatWouldBeCut) {
    struct Row {
        const char* name;
        std::wstring path;
        bool created;
    };
    // Two limits apply. The path may have at most 1023 wide characters, and its UTF-8 form at most
    // 2047 bytes: the last row has only 701 characters, but U+4E2D takes three bytes, so it comes
    // to 1 + 700 * 3 = 2101.
    const Row rows[] = {
        {"ordinary", L"/films/a.mkv", true},
        {"1023 characters", L"/" + std::wstring(1022, L'a'), true},
        {"1024 characters", L"/" + std::wstring(1023, L'a'), false},
        {"utf-8 over 2047 bytes", L"/" + std::wstring(700, static_cast<wchar_t>(0x4E2D)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        DemuxHandle h = Api().demuxer_create_api(row.path.c_str(), nullptr);
        EXPECT_EQ(h != nullptr, row.created);
        // A refused path logs at least two lines as well. The assertion also guards the
        // entries()[0] and back() reads below.
        ASSERT_GE(log.entries().size(), 2u);
        EXPECT_EQ(log.entries()[0].format, L"[Quobix]demuxer_create_api");
        if (row.created) {
            EXPECT_EQ(log.entries().back().format, L"[Quobix]demuxer_create_api success \n");
        } else {
            EXPECT_EQ(log.count(L"[Quobix]demuxer_create_api success \n"), 0);
        }
        // Refused rows pass null here, which destroy accepts.
        Api().demuxer_destroy_api(h);
    }
}

TEST(Create, CharsetNamesAreStoredOrRefused) {
    struct Row {
        const char* name;
        bool with_record;
        const wchar_t* charset;
        bool created;
    };
    // Both strings must outlive the rows, which keep only the pointers from c_str().
    const std::wstring long_name(1024, L'x');
    const std::wstring fits(1023, L'x');
    const Row rows[] = {
        {"no record", false, nullptr, true},
        {"null member", true, nullptr, true},
        {"empty", true, L"", true},
        {"UTF-8", true, L"UTF-8", true},
        {"non-ascii", true, L"\u00e9t\u00e9", true},
        {"1023 bytes", true, fits.c_str(), true},
        {"1024 bytes", true, long_name.c_str(), false},
    };
    // The name's length is checked at creation, not its meaning: a word that is no character set
    // is stored like any other, and 1023 bytes fit where 1024 do not.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tag_DecoderParamSetting param{};
        param.charenc = row.charset;
        DemuxHandle h = Api().demuxer_create_api(L"/x.mkv", row.with_record ? &param : nullptr);
        EXPECT_EQ(h != nullptr, row.created);
        Api().demuxer_destroy_api(h);
    }
}

TEST(Destroy, RightAfterCreationLogsTwoLines) {
    DemuxHandle h = Api().demuxer_create_api(L"/x.srt", nullptr);
    ASSERT_NE(h, nullptr);
    LogCapture log;
    Api().demuxer_destroy_api(h);
    // Compares the whole list, so an extra line or a changed order fails too.
    ASSERT_EQ(log.formats(), (std::vector<std::wstring>{L"[Quobix]Destroy decoder",
                                                        L"[Quobix]Destroy decoder end"}));
}

TEST(Destroy, NullHandleLogsNothing) {
    LogCapture log;
    Api().demuxer_destroy_api(nullptr);
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
