// SPDX-License-Identifier: LGPL-2.1-or-later
// Text codecs whose packets frame the text in binary records (mov_text's length and style boxes,
// EIA-608's cc_data triplets) reach the decoder untouched: whatever the detector makes of the
// framing, the set the user names or the user's locale, the cues are FFmpeg's own.
#include "ffmpeg_texts.h"
#include "fixtures/fixtures.h"
#include "support/environment.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Event;

namespace {

std::vector<std::string> PluginTexts(const std::string& path, int stream, const wchar_t* charset) {
    qtest::LogCapture log;
    qtest::Instance inst(path, charset);
    EXPECT_EQ(inst.select_and_start(stream), 1) << log.dump();
    std::vector<std::string> texts;
    for (const qtest::Sample& s : qtest::ReadAll(inst)) texts.push_back(s.text);
    return texts;
}

// How an instance meets the stream: as detected, with a set the user names, and with nothing
// detected in the locale of a Russian user.
struct Setting {
    const char* name;
    const wchar_t* charset;
    const char* lang;
};
const Setting kSettings[] = {
    {"detected", nullptr, nullptr},
    {"the user names WINDOWS-1251", L"WINDOWS-1251", nullptr},
    {"Russian locale", nullptr, "ru_RU.UTF-8"},
};

// `ffmpeg -i a.srt -c:s mov_text a.mp4` of styled cues: the style boxes must come out as the
// decoder's override tags, not as the grey, part transparent colour a recoded box reads as.
TEST(FramedText, StyledMovTextKeepsFFmpegsOverrideTags) {
    qtest::ScratchDir dir;
    fixtures::MediaSpec media;
    media.container = fixtures::Container::Mp4;
    media.codec = Codec::MovText;
    media.events = {{1000, 1500, "<i>Hello there</i>", {}},
                    {3000, 1500, "Plain line", {}},
                    {5000, 1500, "<b>Bold</b> and <u>under</u>", {}},
                    {7000, 1500, "<font color=\"#ff8000\">Orange</font> caf\xC3\xA9", {}}};
    const auto w = fixtures::Write(media, dir.file("styled.mp4"));
    const std::vector<std::string> ffmpeg = qtest::FFmpegTexts(w.path, w.subtitle_index);
    ASSERT_EQ(ffmpeg.size(), 4u);
    EXPECT_EQ(ffmpeg[0], "{\\i1}Hello there\\n");
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        qtest::ScopedLocale locale(setting.lang);
        EXPECT_EQ(PluginTexts(w.path, w.subtitle_index, setting.charset), ffmpeg);
    }
}

TEST(FramedText, Eia608CaptionsArriveWhateverTheSet) {
    qtest::ScratchDir dir;
    const std::vector<std::vector<Event>> files = {
        {{1000, 2000, "HELLO", {}}},  // uchardet takes these few triplets for WINDOWS-1252
        {{1000, 2000, "HELLO", {}}, {4000, 1500, "WHERE ARE YOU?", {}}, {7000, 1500, "OVER HERE!", {}}},
    };
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE("file " + std::to_string(f));
        const auto w = fixtures::WriteEia608Mov(dir.file("cc" + std::to_string(f) + ".mov"), files[f]);
        const std::vector<std::string> ffmpeg = qtest::FFmpegTexts(w.path, w.subtitle_index);
        ASSERT_EQ(ffmpeg.size(), files[f].size());
        for (size_t i = 0; i < ffmpeg.size(); ++i) {
            EXPECT_NE(ffmpeg[i].find(files[f][i].text), std::string::npos) << ffmpeg[i];
        }
        for (const Setting& setting : kSettings) {
            SCOPED_TRACE(setting.name);
            qtest::ScopedLocale locale(setting.lang);
            EXPECT_EQ(PluginTexts(w.path, w.subtitle_index, setting.charset), ffmpeg);
        }
    }
}

} // namespace
