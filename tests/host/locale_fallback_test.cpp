// SPDX-License-Identifier: LGPL-2.1-or-later
// Text that uchardet 0.0.7 cannot name and that is not UTF-8 is read in the legacy set of the
// user's language (LC_ALL, then LC_CTYPE, then LANG): a best guess instead of every non-ASCII
// character lost in a file, or every cue lost in a muxed stream. The user's own set still wins.
#include "fixtures/fixtures.h"
#include "support/charset.h"
#include "support/environment.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Event;

namespace {

// Short signs and shouts: nine cues that uchardet names nothing, in WINDOWS-1251 and, in their
// Matroska packets, too.
const std::vector<std::string> kCyrillic = {"ВНИМАНИЕ!", "СТОЙ!", "КТО ТАМ?", "ОГОНЬ!", "ВПЕРЁД!",
                                            "НАЗАД!", "ЛОЖИСЬ!", "ТИХО!", "КОНЕЦ."};
// A phrase list, in WINDOWS-1252: nothing named either.
const std::vector<std::string> kWestern = {"Pão.", "Merci.", "Grüß Gott!", "À demain.", "Tú.",
                                           "Qué?", "Süß.", "Zoë.", "Hé hé."};

// Line i starts at i * 2000 + 1000 ms and lasts 1500, so the first begins at 1000, the ninth at
// 17000, and 500 ms stay free between cues.
std::vector<Event> Cues(const std::vector<std::string>& lines) {
    std::vector<Event> events;
    for (size_t i = 0; i < lines.size(); ++i) events.push_back({static_cast<int64_t>(i) * 2000 + 1000, 1500, lines[i], {}});
    return events;
}

// Each line as the plug-in delivers it when the file's bytes are read in `reading`.
std::vector<std::string> Expected(const std::vector<std::string>& lines, const char* file_set, const char* reading) {
    std::vector<std::string> out;
    // The inner call makes the file's bytes, the outer one reads them back. With the same set
    // twice the line returns unchanged; "СТОЙ!" written in WINDOWS-1251 and read in WINDOWS-1252
    // becomes "ÑÒÎÉ!". The end is a backslash and an 'n', not a line break.
    for (const std::string& l : lines) out.push_back(qtest::Recode(qtest::Recode(l, "UTF-8", file_set), reading, "UTF-8") + "\\n");
    return out;
}

// What one run left behind. Unless started is 1, texts stays empty.
struct Outcome {
    int32_t started = 0;
    std::vector<std::string> texts;
    std::vector<std::wstring> fallback_lines;
};

// The format string before its arguments are filled in: first the locale, then the set. It must
// equal the plug-in's own to the character, or no line is recognised and the rows that expect no
// fallback pass without proving anything.
const wchar_t kFallbackLine[] = L"[Quobix]Charset not detected, set of the user's locale \"%ls\" :%ls \n";

// Plays one stream from start to end and gathers its texts and fallback lines. The capture is
// declared before the instance, so it is there for whatever the constructor logs and is destroyed
// after the instance.
Outcome Start(const std::string& path, int stream, const wchar_t* charset) {
    qtest::ScopedTmpDir tmp;
    qtest::LogCapture log;
    qtest::Instance inst(path, charset);
    Outcome run;
    run.started = inst.select_and_start(stream);
    if (run.started == 1) {
        for (const qtest::Sample& s : qtest::ReadAll(inst)) run.texts.push_back(s.text);
    }
    // Looked through only after all samples are read, so a line logged while starting or while
    // reading counts alike.
    for (const auto& e : log.entries()) {
        if (e.format == kFallbackLine) run.fallback_lines.push_back(e.text);
    }
    return run;
}

// The fields run from the weakest variable to the strongest, the reverse of the order of
// precedence. Null and "" are different cases: the rows use null for a variable that is not given
// and "" for one that is set but empty.
struct Locale {
    const char* lang;
    const char* lc_ctype;
    const char* lc_all;
};

// Writes the same cues as files and as Matroska streams, then plays each under several locales.
// Rows with a misleading locale expect the exact wrong characters, which shows which set was used.
TEST(LocaleFallback, UnnamedTextIsReadInTheUsersLegacySet) {
    qtest::ScratchDir dir;
    fixtures::WriteSrtFile(dir.file("cyrillic.srt"), Cues(kCyrillic), "WINDOWS-1251");
    fixtures::WriteSrtFile(dir.file("western.srt"), Cues(kWestern), "WINDOWS-1252");
    fixtures::WriteSrtFile(dir.file("utf8.srt"), Cues(kCyrillic), "UTF-8");
    fixtures::MediaSpec media;
    media.layout = "vs";
    media.events = Cues(kCyrillic);
    media.charset = "WINDOWS-1251";
    const auto cyrillic_mkv = fixtures::Write(media, dir.file("cyrillic.mkv"));
    // The same spec serves for the second file, so events and charset have to change together.
    media.events = Cues(kWestern);
    media.charset = "WINDOWS-1252";
    const auto western_mkv = fixtures::Write(media, dir.file("western.mkv"));

    const auto cyrillic = Expected(kCyrillic, "WINDOWS-1251", "WINDOWS-1251");
    // What a Cyrillic file yields when the locale leads to the Western set, as with "C" or no
    // locale.
    const auto cyrillic_as_western = Expected(kCyrillic, "WINDOWS-1251", "WINDOWS-1252");
    const auto western = Expected(kWestern, "WINDOWS-1252", "WINDOWS-1252");
    struct Row {
        const char* name;
        std::string path;
        int stream;
        Locale locale;
        const wchar_t* user_set;
        // Points at one of the three vectors above, which therefore have to outlive the rows.
        const std::vector<std::string>* expected;
        const wchar_t* fallback;  // the logged line's text, null: no fallback
    };
    const std::string cy_srt = dir.file("cyrillic.srt"), we_srt = dir.file("western.srt");
    const int cy_mkv = cyrillic_mkv.subtitle_index, we_mkv = western_mkv.subtitle_index;
    const Row rows[] = {
        {"Cyrillic .srt, LANG=ru_RU.UTF-8", cy_srt, 0, {"ru_RU.UTF-8", nullptr, nullptr}, nullptr, &cyrillic,
         L"[Quobix]Charset not detected, set of the user's locale \"ru_RU.UTF-8\" :WINDOWS-1251 \n"},
        {"Cyrillic .srt, LANG=C", cy_srt, 0, {"C", nullptr, nullptr}, nullptr, &cyrillic_as_western,
         L"[Quobix]Charset not detected, set of the user's locale \"C\" :WINDOWS-1252 \n"},
        {"Cyrillic .srt, no locale at all", cy_srt, 0, {nullptr, nullptr, nullptr}, nullptr, &cyrillic_as_western,
         L"[Quobix]Charset not detected, set of the user's locale \"\" :WINDOWS-1252 \n"},
        {"Cyrillic .srt, LC_CTYPE before LANG", cy_srt, 0, {"C", "uk_UA.UTF-8", nullptr}, nullptr, &cyrillic,
         L"[Quobix]Charset not detected, set of the user's locale \"uk_UA.UTF-8\" :WINDOWS-1251 \n"},
        {"Cyrillic .srt, LC_ALL before both", cy_srt, 0, {"de_DE.UTF-8", "de_DE.UTF-8", "bg_BG"}, nullptr, &cyrillic,
         L"[Quobix]Charset not detected, set of the user's locale \"bg_BG\" :WINDOWS-1251 \n"},
        {"Cyrillic .srt, an empty LC_ALL does not count", cy_srt, 0, {"ru_RU", nullptr, ""}, nullptr, &cyrillic,
         L"[Quobix]Charset not detected, set of the user's locale \"ru_RU\" :WINDOWS-1251 \n"},
        {"Cyrillic .srt, the user's set wins", cy_srt, 0, {"C", nullptr, nullptr}, L"WINDOWS-1251", &cyrillic, nullptr},
        {"Western .srt, LANG=C", we_srt, 0, {"C", nullptr, nullptr}, nullptr, &western,
         L"[Quobix]Charset not detected, set of the user's locale \"C\" :WINDOWS-1252 \n"},
        {"Western .srt, LANG=fr_FR.UTF-8", we_srt, 0, {"fr_FR.UTF-8", nullptr, nullptr}, nullptr, &western,
         L"[Quobix]Charset not detected, set of the user's locale \"fr_FR.UTF-8\" :WINDOWS-1252 \n"},
        {"UTF-8 .srt stays UTF-8 under LANG=ru", dir.file("utf8.srt"), 0, {"ru_RU.UTF-8", nullptr, nullptr}, nullptr,
         &cyrillic, nullptr},
        {"Cyrillic .mkv, LANG=ru_RU.UTF-8", cyrillic_mkv.path, cy_mkv, {"ru_RU.UTF-8", nullptr, nullptr}, nullptr,
         &cyrillic, L"[Quobix]Charset not detected, set of the user's locale \"ru_RU.UTF-8\" :WINDOWS-1251 \n"},
        {"Cyrillic .mkv, LANG=C", cyrillic_mkv.path, cy_mkv, {"C", nullptr, nullptr}, nullptr, &cyrillic_as_western,
         L"[Quobix]Charset not detected, set of the user's locale \"C\" :WINDOWS-1252 \n"},
        {"Western .mkv, LANG=C", western_mkv.path, we_mkv, {"C", nullptr, nullptr}, nullptr, &western,
         L"[Quobix]Charset not detected, set of the user's locale \"C\" :WINDOWS-1252 \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before Start creates the instance and held until the row is done, so that starting
        // and reading see the same locale.
        qtest::ScopedLocale locale(row.locale.lang, row.locale.lc_ctype, row.locale.lc_all);
        const Outcome run = Start(row.path, row.stream, row.user_set);
        // Not fatal, so a failing row does not keep the later ones from running.
        EXPECT_EQ(run.started, 1);
        EXPECT_EQ(run.texts, *row.expected);
        if (row.fallback) {
            // Compares with a list of one: the line must appear exactly once, with the deciding
            // variable's value and the chosen set. A second copy fails.
            EXPECT_EQ(run.fallback_lines, std::vector<std::wstring>{row.fallback});
        } else {
            // Where the user names a set, or the text is UTF-8, the locale must not even be
            // mentioned.
            EXPECT_TRUE(run.fallback_lines.empty());
        }
    }
}

} // namespace
