// Stand-alone ASS/SSA scripts whose Format line does not put Start and End second and third:
// FFmpeg's demuxer reads none of their lines, so the temporary copy writes the events in
// FFmpeg's field order. Scripts FFmpeg reads as they are get a copy equal to the source.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"
#include "support/symbols.h"

#include "record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using fixtures::Event;

namespace {

// Texts with commas where a field would end if Text were not the last field.
const std::vector<Event> kCues = {
    {1000, 1500, "This is the first subtitle.", {}},
    {3000, 1500, "Second, with commas, {\\i1}italic{\\i0}", {}},
    {5000, 1500, ",leading comma", {}},
};

std::vector<std::string> Expected() {
    std::vector<std::string> out;
    for (const Event& e : kCues) out.push_back(e.text + "\\n");
    return out;
}

std::vector<std::string> Texts(const std::string& path) {
    qtest::ScopedTmpDir tmp;
    qtest::LogCapture log;
    qtest::Instance inst(path);
    EXPECT_EQ(inst.select_and_start(0), 1) << log.dump();
    std::vector<std::string> texts;
    for (const qtest::Sample& s : qtest::ReadAll(inst)) texts.push_back(s.text);
    return texts;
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

TEST(AssFieldOrder, ScriptsInAnotherOrderDeliverEveryLine) {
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
        EXPECT_EQ(Texts(path), Expected());
    }
}

// What the copy holds for one script: the Format line and each event line in FFmpeg's order,
// every field the script has kept as it was; other sections' Format lines stay.
TEST(AssFieldOrder, TheCopyWritesFFmpegsOrder) {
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

TEST(AssFieldOrder, ScriptsFFmpegReadsAreCopiedAsTheyAre) {
    qtest::ScratchDir dir;
    struct Row {
        const char* format;
        bool ssa;
    };
    const Row rows[] = {
        {"Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", false},
        {"Layer, Start, End, Style, Name, Text", false},
        {"Layer, Start, End, Style, Actor, MarginL, MarginR, MarginT, MarginB, Effect, Text", false},
        {"Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", true},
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
