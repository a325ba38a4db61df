// SPDX-License-Identifier: LGPL-2.1-or-later
// Text subtitle files known by what they are, whatever they are called: the formats FFmpeg reads
// beyond SubRip, SSA and WebVTT take the path of a .srt file (the whole file's set, the UTF-8
// copy); files without an extension or with a wrong one are served as under their own; Spruce
// STL, which two of FFmpeg's probes claim; and Matroska's WebVTT tracks.
#include "fixtures/fixtures.h"
#include "support/charset.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using fixtures::Event;
using fixtures::TextFormat;

namespace {

struct Language {
    const char* name;
    const char* charset;
    std::vector<std::string> lines;  // UTF-8
};

const Language kKorean = {"Korean", "CP949", {"안녕하세요, 여러분.", "오늘은 날씨가 좋네요.", "내일 다시 만나요!"}};
const Language kRussian = {"Russian", "WINDOWS-1251",
                           {"Привет, как дела?", "Это третья строка субтитров.", "Съешь же ещё этих мягких булок."}};
const Language kPolish = {"Polish", "WINDOWS-1250",
                          {"Zażółć gęślą jaźń.", "Pchnąć w tę łódź jeża lub ośm skrzyń fig.", "Dzień dobry, świecie!"}};
const Language kGreek = {"Greek", "WINDOWS-1253",
                         {"Καλημέρα σας, φίλοι μου.", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.", "Τα λέμε αύριο!"}};
const Language kHebrew = {"Hebrew", "WINDOWS-1255",
                          {"שלום לכולם, מה שלומכם?", "דג סקרן שט בים מאוכזב ולפתע מצא חברה.", "להתראות מחר!"}};
const Language kChinese = {"Chinese", "GB18030",
                           {"今天天气很好，我们去公园散步吧。", "春眠不觉晓，处处闻啼鸟。", "夜来风雨声，花落知多少。"}};

// Cues every 2 s, 1.2 s long; with ascii_first, 22 plain ASCII cues come first, so that a sample
// of the first 20 packets sees nothing but ASCII.
std::vector<Event> Cues(const Language& language, bool ascii_first) {
    std::vector<Event> events;
    int64_t at = 1000;
    if (ascii_first) {
        for (int i = 1; i <= 22; ++i, at += 2000) events.push_back({at, 1200, "Plain cue " + std::to_string(i), {}});
    }
    for (const std::string& line : language.lines) {
        events.push_back({at, 1200, line, {}});
        at += 2000;
    }
    return events;
}

const char* ExtensionOf(TextFormat format) {
    switch (format) {
    case TextFormat::MicroDvd: return ".sub";
    case TextFormat::Mpl2: return ".txt";
    case TextFormat::SubViewer: return ".sub";
    case TextFormat::Sami: return ".smi";
    case TextFormat::SpruceStl: return ".stl";
    }
    return "";
}

struct Served {
    int32_t result = 0;
    std::vector<qtest::Sample> samples;
    std::vector<std::string> texts;
    std::string fourcc;
    std::string log;
};

Served Serve(const std::string& path, const wchar_t* charset = nullptr) {
    qtest::ScopedTmpDir tmp;
    qtest::LogCapture log;
    qtest::Instance inst(path, charset);
    Served s;
    s.result = inst.select_and_start(0);
    if (s.result == 1) {
        s.fourcc = qtest::Fourcc(qtest::Api().getstreaminfo_api(inst.handle(), 0)->fourcc);
        s.samples = qtest::ReadAll(inst);
        for (const qtest::Sample& sample : s.samples) s.texts.push_back(sample.text);
    }
    s.log = log.dump();
    EXPECT_TRUE(tmp.entries().empty()) << "the copy must be gone after start";
    return s;
}

// SAMI's clearing cue (&nbsp;) decodes to no text: only the cues with text are compared.
std::vector<std::string> Texts(const Served& s) {
    std::vector<std::string> out;
    for (const std::string& t : s.texts) {
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

TEST(TextByContent, EveryFormatInItsUsersSetComesOutAsIconvReadsIt) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        TextFormat format;
        const Language& language;
        bool ascii_first;
        const char* file_set;      // null: the language's own
        const wchar_t* user_set;   // null: none named
    };
    const Row rows[] = {
        {"Korean CP949 SAMI", TextFormat::Sami, kKorean, false, nullptr, nullptr},
        {"Korean CP949 SAMI, ASCII first", TextFormat::Sami, kKorean, true, nullptr, nullptr},
        {"Russian CP1251 MicroDVD, ASCII first", TextFormat::MicroDvd, kRussian, true, nullptr, nullptr},
        {"Russian CP1251 MPL2, ASCII first", TextFormat::Mpl2, kRussian, true, nullptr, nullptr},
        {"Polish CP1250 SubViewer", TextFormat::SubViewer, kPolish, false, nullptr, nullptr},
        {"Greek CP1253 MicroDVD", TextFormat::MicroDvd, kGreek, false, nullptr, nullptr},
        {"Hebrew CP1255 MPL2", TextFormat::Mpl2, kHebrew, false, nullptr, nullptr},
        {"Chinese GB18030 SubViewer, ASCII first", TextFormat::SubViewer, kChinese, true, nullptr, nullptr},
        {"Chinese GB18030 SAMI", TextFormat::Sami, kChinese, false, nullptr, nullptr},
        {"Russian UTF-16LE MicroDVD", TextFormat::MicroDvd, kRussian, false, "UTF-16LE", nullptr},
        {"Polish UTF-16LE MPL2", TextFormat::Mpl2, kPolish, false, "UTF-16LE", nullptr},
        {"Greek UTF-16BE SubViewer", TextFormat::SubViewer, kGreek, false, "UTF-16BE", nullptr},
        {"Korean UTF-16LE SAMI, the user's set UTF-16", TextFormat::Sami, kKorean, false, "UTF-16LE", L"UTF-16"},
        {"Russian CP1251 MPL2, the user's set", TextFormat::Mpl2, kRussian, true, nullptr, L"WINDOWS-1251"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string set = row.file_set ? row.file_set : row.language.charset;
        const std::vector<Event> cues = Cues(row.language, row.ascii_first);
        const std::string path = dir.file(std::string("cues") + ExtensionOf(row.format));
        fixtures::WriteTextFormatFile(path, row.format, cues, set);
        const Served s = Serve(path, row.user_set);
        EXPECT_EQ(s.result, 1) << s.log;
        EXPECT_EQ(s.fourcc, "text");
        std::vector<std::string> expected;
        for (const Event& e : cues) expected.push_back(qtest::Recode(qtest::Recode(e.text, "UTF-8", set), set, "UTF-8") + "\\n");
        EXPECT_EQ(Texts(s), expected) << s.log;
    }
}

// The same bytes without an extension, or with one that names another format, are served
// exactly as under their own: times, texts and the copy's fixes (the Format rewrite of an SSA
// script FFmpeg cannot read, a WebVTT STYLE block, CR line ends).
TEST(TextByContent, FilesWithoutOrWithAWrongExtensionAreServedAsUnderTheirOwn) {
    qtest::ScratchDir dir;
    const std::vector<Event> cues = {{1000, 1500, "First, one", {}}, {3000, 1500, "Привет", {}}};
    struct Row {
        const char* name;
        const char* own;
        std::function<void(const std::string&)> write;
    };
    const Row rows[] = {
        {"SSA, Start, End, Text", ".ssa",
         [&](const std::string& p) { fixtures::WriteAssScript(p, "Start, End, Text", cues, true, "WINDOWS-1251"); }},
        {"ASS, Marked first", ".ass",
         [&](const std::string& p) {
             fixtures::WriteAssScript(p, "Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text", cues);
         }},
        {"WebVTT with a STYLE block", ".vtt",
         [](const std::string& p) {
             qtest::WriteFile(p, "WEBVTT\n\nSTYLE\n::cue { color: lime }\n\n00:00:01.000 --> 00:00:02.500\nFirst, "
                                 "one\n\n00:00:03.000 --> 00:00:04.500\nSecond\n");
         }},
        {"WebVTT with CR line ends", ".vtt",
         [](const std::string& p) {
             qtest::WriteFile(p, "WEBVTT\r\r00:00:01.000 --> 00:00:02.500\rFirst, one\r\r00:00:03.000 --> "
                                 "00:00:04.500\rSecond\r");
         }},
        {"SubRip in CP1251, ASCII first", ".srt",
         [](const std::string& p) { fixtures::WriteSrtFile(p, Cues(kRussian, true), "WINDOWS-1251"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string own = dir.file(std::string("own") + row.own);
        row.write(own);
        const Served reference = Serve(own);
        ASSERT_EQ(reference.result, 1) << reference.log;
        ASSERT_FALSE(reference.texts.empty());
        for (const char* other : {"", ".txt", ".sub"}) {
            SCOPED_TRACE(std::string("named '") + other + "'");
            const std::string path = dir.file(std::string("renamed") + other);
            qtest::WriteFile(path, qtest::ReadFile(own));
            const Served s = Serve(path);
            EXPECT_EQ(s.result, 1) << s.log;
            EXPECT_EQ(s.texts, reference.texts);
            EXPECT_EQ(s.samples.size(), reference.samples.size());
            for (size_t i = 0; i < s.samples.size() && i < reference.samples.size(); ++i) {
                EXPECT_EQ(s.samples[i].start, reference.samples[i].start);
                EXPECT_EQ(s.samples[i].duration, reference.samples[i].duration);
            }
        }
    }
}

// FFmpeg's stl and vplayer probes both score 100 on a Spruce file, and FFmpeg then opens
// neither; the stl decoder's events carry the eight ASS fields, which must not reach the text.
TEST(TextByContent, SpruceStlOpensAsStlAndItsTextCarriesNoFields) {
    qtest::ScratchDir dir;
    const std::vector<Event> cues = {{1000, 1500, "Hello|World", {}}, {3000, 1200, "Second, cue", {}}};
    for (const char* name : {"cues.stl", "cues"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        fixtures::WriteTextFormatFile(path, TextFormat::SpruceStl, cues);
        const Served s = Serve(path);
        EXPECT_EQ(s.result, 1) << s.log;
        EXPECT_EQ(s.fourcc, "text");
        EXPECT_EQ(s.texts, (std::vector<std::string>{"Hello\\NWorld\\n", "Second, cue\\n"}));
        if (s.samples.size() != 2) continue;
        EXPECT_EQ(s.samples[0].start, 1000 * qtest::kTicksPerMs);
        EXPECT_EQ(s.samples[1].start, 3000 * qtest::kTicksPerMs);
    }
}

// A file that no text probe claims goes to FFmpeg as it is, with no copy: a notes file fails
// to open as it always did.
TEST(TextByContent, AFileThatIsNoSubtitleFileGetsNoCopy) {
    qtest::ScratchDir dir;
    const std::string path = dir.file("notes.txt");
    qtest::WriteFile(path, "Shopping: milk, bread\nCall the plumber on Monday\n");
    const Served s = Serve(path);
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(s.log.find("Create temp file"), std::string::npos) << s.log;
}

TEST(TextByContent, MatroskaWebVttIsServedAsTheSameCuesInAVttFile) {
    qtest::ScratchDir dir;
    const std::string header = "WEBVTT\n\nNOTE comments stay in the header";
    const std::vector<fixtures::WebVttCue> cues = {
        {1000, 1500, "Hello <i>there</i>\nsecond line", "align:start line:0", "intro"},
        {3000, 1000, "Second & <b>bold</b>", "", ""},
        {3500, 1500, "Overlapping", "position:10%", ""},
        {7000, 2500, "Привет", "", "last"},
    };
    const std::string mkv = dir.file("cues.mkv");
    const std::string vtt = dir.file("cues.vtt");
    fixtures::WriteMatroskaWebVtt(mkv, header, cues);
    fixtures::WriteWebVttFile(vtt, header, cues);
    const Served from_mkv = Serve(mkv);
    const Served from_vtt = Serve(vtt);
    ASSERT_EQ(from_mkv.result, 1) << from_mkv.log;
    ASSERT_EQ(from_vtt.result, 1) << from_vtt.log;
    EXPECT_EQ(from_mkv.fourcc, "wvtt");
    EXPECT_EQ(from_mkv.texts, from_vtt.texts);
    ASSERT_EQ(from_mkv.samples.size(), from_vtt.samples.size());
    for (size_t i = 0; i < from_mkv.samples.size(); ++i) {
        EXPECT_EQ(from_mkv.samples[i].start, from_vtt.samples[i].start);
        EXPECT_EQ(from_mkv.samples[i].duration, from_vtt.samples[i].duration);
    }
}

} // namespace
