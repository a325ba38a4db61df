// SPDX-License-Identifier: LGPL-2.1-or-later
// The logging stand-in's host side: its default output on stderr and its quiet switch.
#include "Host/Velk_Log/VelkLogHost.h"
#include "HostApi/VelkLog.h"
#include "support/plugin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

int g_entries = 0;
void count_entry(const wchar_t*, const wchar_t*, void*) { ++g_entries; }

// What the default sink writes on stderr: each entry ends with a line end, whether its format
// carries one (most of the plug-in's do) or not.
TEST(VelkLog, DefaultOutputEndsEveryEntryWithALineEnd) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("stderr");
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    VelkLogSetSink(nullptr, nullptr);
    VelkLogEx(L"[Quobix]no line end %d", 1);
    VelkLogEx(L"[Quobix]its own line end %ls \n", L"here");
    VelkLogEx(L"");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    VelkLogSetSink(count_entry, nullptr);  // the suite's own stays quiet again below
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Quobix]no line end 1\n[Quobix]its own line end here \n\n");
}

TEST(VelkLog, QuietDropsEntriesAndLoudDeliversAgain) {
    VelkLogSetSink(count_entry, nullptr);
    g_entries = 0;
    VelkLogSetQuiet(1);
    VelkLogEx(L"dropped %ls\n", L"unformatted");
    EXPECT_EQ(g_entries, 0);
    VelkLogSetQuiet(0);
    VelkLogEx(L"delivered\n");
    EXPECT_EQ(g_entries, 1);
}

}  // namespace
