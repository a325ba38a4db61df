// SPDX-License-Identifier: LGPL-2.1-or-later
// A host that defines VelkLogEx in its own executable receives the plug-in's log lines: the
// plug-in binds the call by name, so the executable's definition comes first.
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <string>
#include <vector>

namespace {
std::vector<std::wstring> g_formats;
std::vector<std::wstring> g_texts;
} // namespace

extern "C" __attribute__((visibility("default"))) int VelkLogEx(const wchar_t* format, ...) {
    wchar_t buf[4096];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buf, 4096, format, args);
    va_end(args);
    g_formats.push_back(format);
    g_texts.push_back(n >= 0 ? buf : L"");
    return n;
}

namespace {

TEST(InterposedLog, ReceivesCreationAndTeardownLines) {
    g_formats.clear();
    g_texts.clear();
    tag_DecoderParamSetting param{};
    param.charenc = L"GBK";
    DemuxHandle h = qtest::Api().demuxer_create_api(L"/films/a.mkv", &param);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qtest::Api().demuxer_add_select_stream_api(h, 0x8002, 0), 1);
    qtest::Api().demuxer_destroy_api(h);
    const std::vector<std::wstring> expected = {
        L"[Quobix]demuxer_create_api",
        L"[Quobix]demuxer_create_api success \n",
        L"[Quobix]add select stream id32770",
        L"[Quobix]Destroy decoder",
        L"[Quobix]Destroy decoder end",
    };
    EXPECT_EQ(g_texts, expected);
}

} // namespace
