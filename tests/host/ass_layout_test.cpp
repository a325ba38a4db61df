// SPDX-License-Identifier: LGPL-2.1-or-later
// SSA/ASS event lines in both layouts real files carry: FFmpeg's (ReadOrder, Layer, then the
// script's fields after End) and the fixed Matroska block layout other muxers write whatever the
// script's Format line says; and stand-alone scripts in any field order. Every cue must come
// out as the script's own Text field.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "support/symbols.h"

#include "record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Event;

namespace {

// Texts that would fit the wrong layout if only commas were counted.
const std::vector<Event> kCues = {
    {1000, 1500, "This is the first subtitle.", {}},
    {3000, 1500, "Second, with commas, {\\i1}italic{\\i0}", {}},
    {5000, 1500, "1, 2, 3, go!", {}},
    {7000, 1500, ",leading comma", {}},
};

std::vector<std::string> Expected(const std::vector<Event>& cues) {
    std::vector<std::string> out;
    for (const Event& e : cues) out.push_back(e.text + "\\n");
    return out;
}

std::vector<std::string> Texts(const std::string& path, int stream) {
    qtest::LogCapture log;
    qtest::Instance inst(path);
    EXPECT_EQ(inst.select_and_start(stream), 1) << log.dump();
    std::vector<std::string> texts;
    for (const qtest::Sample& s : qtest::ReadAll(inst)) texts.push_back(s.text);
    return texts;
}

// A Matroska ASS track as mkvmerge writes it: the script's header, fixed-layout blocks.
fixtures::Written WriteFixedLayout(const std::string& path, const std::string& format, bool ssa,
                                   const std::vector<Event>& cues) {
    fixtures::MediaSpec media;
    media.codec = Codec::Ass;
    media.ass_header = fixtures::AssHeader(format, ssa);
    media.raw_packets = true;
    for (size_t i = 0; i < cues.size(); ++i) {
        Event block = cues[i];
        block.text = fixtures::FixedLayoutAssBlock(format, cues[i], static_cast<int>(i));
        media.events.push_back(block);
    }
    return fixtures::Write(media, path);
}

const char kShort[] = "Layer, Start, End, Style, Name, Text";
const char kStandard[] = "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
const char kLong[] = "Layer, Start, End, Style, Actor, MarginL, MarginR, MarginT, MarginB, Effect, Text";
const char kSsa[] = "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
const char kSsaShort[] = "Marked, Start, End, Style, Name, Text";

// The same script three ways: muxed by another muxer, muxed by FFmpeg, and on its own.
TEST(AssLayout, EveryWriterDeliversTheScriptsText) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        const char* format;
        bool ssa;
    };
    const Row rows[] = {
        {"short", kShort, false},
        {"standard", kStandard, false},
        {"long, MarginT and MarginB", kLong, false},
        {"SSA v4", kSsa, true},
        {"SSA, short", kSsaShort, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string script = dir.file(row.ssa ? "film.ssa" : "film.ass");
        fixtures::WriteAssScript(script, row.format, kCues, row.ssa);
        const auto fixed = WriteFixedLayout(dir.file("fixed.mkv"), row.format, row.ssa, kCues);
        const auto remuxed = fixtures::RemuxToMatroska(script, dir.file("ffmpeg.mkv"));
        {
            SCOPED_TRACE("fixed layout");
            EXPECT_EQ(Texts(fixed.path, fixed.subtitle_index), Expected(kCues));
        }
        {
            SCOPED_TRACE("FFmpeg's layout");
            EXPECT_EQ(Texts(remuxed.path, remuxed.subtitle_index), Expected(kCues));
        }
        {
            SCOPED_TRACE("stand-alone script");
            EXPECT_EQ(Texts(script, 0), Expected(kCues));
        }
    }
}

// Blocks whose data the test chooses, for shapes the writers above do not make.
TEST(AssLayout, LinesAreJudgedByTheirOwnShape) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        const char* format;
        std::string block;
        const char* text;
    };
    const Row rows[] = {
        // FFmpeg's demuxer reads no Dialogue line of such a script; other muxers write it so.
        {"Start, End, Text with an empty Layer", "Start, End, Text", "0,,,,,,,,First subtitle", "First subtitle"},
        {"fixed, margins and effect filled", kShort, "0,0,Default,Bob,10,20,30,Karaoke,Hi, you", "Hi, you"},
        {"fixed, negative layer", kShort, "0,-1,Default,,,,,,Hi", "Hi"},
        {"FFmpeg's short line whose text looks numeric", kShort, "0,0,Default,,7,8,9", "7,8,9"},
        {"FFmpeg's short line, margins not numbers", kShort, "0,0,Default,,a,b,c,d,e", "a,b,c,d,e"},
        {"long: an effect where the fixed layout has Effect", kLong, "0,0,Default,,0,0,0,Banner;5,Hi, you",
         "Hi, you"},
        {"long: FFmpeg's line, a margin there", kLong, "0,0,Default,,0,0,0,0,,Hi, you", "Hi, you"},
        {"long: fixed with too few commas for FFmpeg's", kLong, "0,0,Default,,0,0,,,Hi", "Hi"},
        {"no Text in Format: fixed line", "Layer, Start, End", "0,0,Default,,0,0,0,,Hi", "Hi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fixtures::MediaSpec media;
        media.codec = Codec::Ass;
        media.ass_header = fixtures::AssHeader(row.format);
        media.raw_packets = true;
        media.events = {{1000, 1500, row.block, {}}};
        const auto w = fixtures::Write(media, dir.file("blocks.mkv"));
        EXPECT_EQ(Texts(w.path, w.subtitle_index), std::vector<std::string>{std::string(row.text) + "\\n"});
    }
}

// The plug-in's temporary copy of a UTF-8 script.
std::string CopyOf(const std::string& src) {
    qtest::ScopedTmpDir tmp;
    auto convert = qtest::PluginFunction<qtest::sym::ConvertTextEncodingToUTF8Fn>(
        qtest::sym::kConvertTextEncodingToUTF8);
    wchar_t out[kPathChars] = {};
    char charenc[kCharencBytes] = "UTF-8";
    std::wstring wide = qtest::Widen(src);
    convert(wide.data(), out, charenc);
    const std::string path = qtest::Narrow(out);
    const std::string bytes = qtest::ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// The script with extra put before its events (after the [Events] Format line).
void InsertBeforeEvents(const std::string& path, const std::string& extra) {
    std::string text = qtest::ReadFile(path);
    const size_t first = text.find("\nDialogue:");
    ASSERT_NE(first, std::string::npos);
    text.insert(first + 1, extra);
    qtest::WriteFile(path, text);
}

// Stand-alone scripts whose Format line does not put Start and End second and third: FFmpeg's
// demuxer reads none of their lines, so the temporary copy writes them in FFmpeg's order.
TEST(AssLayout, ScriptsInAnotherOrderDeliverEveryLine) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        const char* format;
        bool ssa;
        std::string extra;  // lines before the events
    };
    const Row rows[] = {
        {"Start, End, Text", "Start, End, Text", false, ""},
        {"Start, End, Style, Text", "Start, End, Style, Text", false, ""},
        {"SSA, Marked after End", "Start, End, Marked, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true, ""},
        {"Layer not first, a Comment line, CR LF", "Style, Layer, Start, End, Text", false,
         "Comment: Default,0,0:00:00.00,0:00:09.00,not shown\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.ssa ? "order.ssa" : "order.ass");
        fixtures::WriteAssScript(path, row.format, kCues, row.ssa);
        if (!row.extra.empty()) InsertBeforeEvents(path, row.extra);
        EXPECT_EQ(Texts(path, 0), Expected(kCues));
    }
}

// What the copy holds for one script: the Format line and each event line in FFmpeg's order,
// every field the script has kept as it was; other sections' Format lines stay.
TEST(AssLayout, TheCopyWritesFFmpegsOrder) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("order.ssa");
    const std::string head = fixtures::AssHeader("Start, End, Marked, Style, Actor, Text", true);
    qtest::WriteFile(path, head + "Dialogue: 0:00:01.00,0:00:02.50,Marked=0,Default,Bob,Hi, there\n"
                                  "Comment: 0:00:03.00,0:00:04.00,Marked=1,Default,,a note\n"
                                  "Dialogue: 0:00:05.00,0:00:06.00\n");
    const std::string want_head =
        head.substr(0, head.rfind("Format: ")) +
        "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    EXPECT_EQ(CopyOf(path), want_head +
                                "Dialogue: Marked=0,0:00:01.00,0:00:02.50,Default,Bob,,,,,Hi, there\n"
                                "Comment: Marked=1,0:00:03.00,0:00:04.00,Default,,,,,,a note\n"
                                // Too few fields to tell them apart: left as it was.
                                "Dialogue: 0:00:05.00,0:00:06.00\n");
}

// Scripts FFmpeg reads as they are get a copy equal to the source.
TEST(AssLayout, ScriptsFFmpegReadsAreCopiedAsTheyAre) {
    qtest::ScratchDir dir;
    struct Row {
        const char* format;
        bool ssa;
    };
    const Row rows[] = {
        {kStandard, false},
        {kShort, false},
        {kLong, false},
        {kSsa, true},
        {kSsaShort, true},
        {"Name, Start, End, Text", false},  // any first field will do for FFmpeg
        {"Start, Text, End", false},        // Text not last: where it ends is not known
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const std::string path = dir.file(row.ssa ? "as-is.ssa" : "as-is.ass");
        fixtures::WriteAssScript(path, row.format, kCues, row.ssa);
        EXPECT_EQ(CopyOf(path), qtest::ReadFile(path));
    }
}

} // namespace
