// SPDX-License-Identifier: LGPL-2.1-or-later
// The temporary UTF-8 copy of .srt and .ass files, through the loaded plug-in: conversion from
// each character set given or detected, damaged input, and a temporary directory that cannot
// take the copy. Start must leave no copy behind.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/symbols.h"

#include "record.h"

#include "Host/Velk_Log/VelkLogHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using fixtures::Event;
using qtest::Api;
using qtest::Narrow;
using qtest::Widen;

namespace {

// The line at index 3 is the one the damaged-input test marks and breaks, so the lines around it
// show whether the text before and after the damage survives.
const std::vector<std::string> kChinese = {
    "我们明天早上八点在火车站见面。", "你知道这件事情的真相吗？", "他说他不会再回来了。",
    "这个城市的夜晚非常美丽。", "请把门关上，外面太冷了。", "我已经等了你三个小时了。",
    "生活就像一盒巧克力。", "不要害怕，我会保护你的。"};
// The same eight sentences in traditional characters, because Big5 has no codes for many of the
// simplified ones above.
const std::vector<std::string> kTraditional = {
    "我們明天早上八點在火車站見面。", "你知道這件事情的真相嗎？", "他說他不會再回來了。",
    "這個城市的夜晚非常美麗。", "請把門關上，外面太冷了。", "我已經等了你三個小時了。",
    "生活就像一盒巧克力。", "不要害怕，我會保護你的。"};
const std::vector<std::string> kJapanese = {
    "明日の朝八時に駅で会いましょう。", "この事件の真相を知っていますか？", "彼はもう二度と戻らないと言った。",
    "この街の夜はとても美しい。", "ドアを閉めてください、外は寒すぎます。", "もう三時間も待っているんだよ。",
    "人生はチョコレートの箱のようなものだ。", "怖がらないで、私が守ってあげる。"};
const std::vector<std::string> kKorean = {
    "내일 아침 여덟 시에 기차역에서 만나요.", "이 사건의 진실을 알고 있나요?",
    "그는 다시는 돌아오지 않겠다고 말했어요.", "이 도시의 밤은 정말 아름다워요.",
    "문을 닫아 주세요, 밖이 너무 추워요.", "나는 벌써 세 시간이나 기다렸어요.",
    "인생은 초콜릿 상자와 같아요.", "두려워하지 마세요, 제가 지켜 드릴게요."};
const std::vector<std::string> kRussian = {
    "Встретимся завтра в восемь утра на вокзале.", "Ты знаешь, что на самом деле произошло?",
    "Он сказал, что больше никогда не вернётся.", "Ночью этот город очень красив.",
    "Закрой дверь, пожалуйста, на улице холодно.", "Я жду тебя уже три часа.",
    "Жизнь похожа на коробку шоколадных конфет.", "Не бойся, я тебя защищу."};
// With €, œ and … (0x80..0x9F in Windows-1252): without them uchardet says ISO-8859-1.
const std::vector<std::string> kFrench = {
    "Rendez-vous demain à huit heures à la gare.", "Est-ce que tu connais la vérité sur cette affaire ?",
    "Il a dit qu'il ne reviendrait jamais.", "La nuit, cette ville est très belle.",
    "Ferme la porte, s'il te plaît, il fait trop froid dehors.", "Ça fait déjà trois heures que je t'attends.",
    "La vie, c'est comme une boîte de chocolats.", "Le cœur a ses raisons… « Ça coûte 5 € », dit-il."};
// Pure ASCII, so its UTF-8 file holds the same bytes as an ASCII one. The ASCII row below can
// therefore name UTF-8 as its set.
const std::vector<std::string> kEnglish = {"Hello there.", "General Kenobi!", "You are a bold one."};

enum class Format { Srt, Ass };

// Spaces the cues two seconds apart and shows each for 1.5 s, so none overlap: the third line (i =
// 2) runs from 5000 to 6500 ms.
std::vector<Event> Cues(const std::vector<std::string>& lines) {
    std::vector<Event> events;
    for (size_t i = 0; i < lines.size(); ++i)
        events.push_back({static_cast<int64_t>(i) * 2000 + 1000, 1500, lines[i], {}});
    return events;
}

void WriteText(Format format, const std::string& path, const std::vector<std::string>& lines,
               const std::string& charset) {
    if (format == Format::Srt) {
        fixtures::WriteSrtFile(path, Cues(lines), charset);
    } else {
        fixtures::WriteAssFile(path, Cues(lines), charset);
    }
}

// One way of storing a text: the set iconv writes it in, a byte-order mark, the set a user
// would name for it.
struct Form {
    const char* name;
    // Points at one of the constants above and owns nothing.
    const std::vector<std::string>* lines;
    const char* file_set;
    // Raw bytes put in front of the encoded text; empty when the file carries no mark.
    std::string bom;
    // Copied with strcpy into a buffer of kCharencBytes, so it has to fit there with its ending
    // zero.
    const char* given;
};

// StartReadsTheCopyAndLeavesNoFile picks rows by index (0, 4, 6, 8 and 10), so new rows belong at
// the end, or those indices must change too.
const Form kForms[] = {
    {"GBK", &kChinese, "GBK", "", "GBK"},
    {"Big5", &kTraditional, "BIG5", "", "BIG5"},
    {"Shift_JIS", &kJapanese, "SHIFT_JIS", "", "SHIFT_JIS"},
    {"EUC-KR", &kKorean, "EUC-KR", "", "EUC-KR"},
    {"Windows-1251", &kRussian, "WINDOWS-1251", "", "WINDOWS-1251"},
    {"Windows-1252", &kFrench, "WINDOWS-1252", "", "WINDOWS-1252"},
    {"UTF-16LE with BOM", &kChinese, "UTF-16LE", "\xff\xfe", "UTF-16LE"},
    {"UTF-16BE with BOM", &kRussian, "UTF-16BE", "\xfe\xff", "UTF-16BE"},
    {"UTF-8 with BOM", &kJapanese, "UTF-8", "\xef\xbb\xbf", "UTF-8"},
    {"UTF-8", &kKorean, "UTF-8", "", "UTF-8"},
    {"ASCII", &kEnglish, "UTF-8", "", "UTF-8"},
};

// Writes form's text to path and returns the UTF-8 original.
std::string WriteForm(Format format, const std::string& path, const Form& form) {
    // The same cues are written twice to one path, first as UTF-8 to get the expected bytes, then
    // in the form's set. The two files differ only in encoding, so a correct conversion must give
    // back the first one exactly.
    WriteText(format, path, *form.lines, "UTF-8");
    const std::string original = qtest::ReadFile(path);
    WriteText(format, path, *form.lines, form.file_set);
    // The encoded file is read in full before WriteFile replaces it, since the argument is
    // evaluated before the call.
    qtest::WriteFile(path, form.bom + qtest::ReadFile(path));
    return original;
}

// Lets a comparison pass whether or not the conversion carried the source's byte-order mark into
// the copy. One leading mark is dropped at most.
std::string WithoutBom(const std::string& s) { return s.rfind("\xef\xbb\xbf", 0) == 0 ? s.substr(3) : s; }

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing too.
    return lstat(path.c_str(), &st) == 0;
}

// bytes is empty both for a missing copy and for an empty one; exists tells the two apart.
struct Copy {
    std::string path;
    bool exists = false;
    std::string bytes;
};

// Runs the plug-in's conversion on src with charenc; reads the copy and removes it.
Copy Convert(const std::string& src, char* charenc) {
    auto convert = qtest::PluginFunction<qtest::sym::ConvertTextEncodingToUTF8Fn>(
        qtest::sym::kConvertTextEncodingToUTF8);
    // Zeroed, so that if no path is written the result reads as an empty string and the copy
    // counts as missing.
    wchar_t out[kPathChars] = {};
    std::wstring wide = Widen(src);
    // charenc goes both ways: a name in it is the set to convert from, and an empty string asks
    // for detection, after which the callers read the detected name from the same buffer.
    convert(wide.data(), out, charenc);
    Copy c;
    c.path = Narrow(out);
    c.exists = !c.path.empty() && Exists(c.path);
    if (c.exists) {
        c.bytes = qtest::ReadFile(c.path);
        // Removing the copy here lets a caller check that the temporary directory is empty, and so
        // that the conversion left nothing else in it.
        std::remove(c.path.c_str());
    }
    return c;
}

// LogCapture looks lines up by their format string, with %ls still in place, so one constant
// matches whatever set is named. The filled-in line is in texts() and in an entry's text.
const wchar_t kCheckLine[] = L"ConvertTextEncodingToUTF8 Check Text Enc =%ls \n";
const wchar_t kOpenFailedLine[] = L"ConvertTextEncodingToUTF8 open conv Failed \n";
const wchar_t kConvFailedLine[] = L"ConvertTextEncodingToUTF8 conv Failed \n";

TEST(TempCopy, ConvertsEachSetGivenOrDetected) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    // Detected names are only gathered for the report, not compared, since more than one name can
    // decode the same bytes correctly. The test judges detection by the converted text.
    std::string detected;
    for (Format format : {Format::Srt, Format::Ass}) {
        for (const Form& form : kForms) {
            const std::string path = dir.file(format == Format::Srt ? "in.srt" : "in.ass");
            const std::string original = WriteForm(format, path, form);
            for (bool given : {true, false}) {
                SCOPED_TRACE(std::string(form.name) + (format == Format::Srt ? " .srt" : " .ass") +
                             (given ? ", set given" : ", set detected"));
                // Left all zero when no set is given, which is what starts detection.
                char charenc[kCharencBytes] = {};
                if (given) std::strcpy(charenc, form.given);
                // A new capture for each conversion, so the counts below are for this one alone.
                qtest::LogCapture log;
                const Copy copy = Convert(path, charenc);
                ASSERT_TRUE(copy.exists) << copy.path;
                // The slash keeps a sibling directory whose name merely starts the same way from
                // passing.
                EXPECT_EQ(copy.path.rfind(tmp.path() + "/", 0), 0u) << copy.path;
                EXPECT_EQ(WithoutBom(copy.bytes), original) << "detected " << charenc;
                // The check line belongs to detection: it is logged once when the set is detected
                // and not at all when it is given.
                EXPECT_EQ(log.count(kCheckLine), given ? 0 : 1) << log.dump();
                EXPECT_EQ(log.count(kConvFailedLine), 0) << log.dump();
                if (given) {
                    EXPECT_STREQ(charenc, form.given);
                }
                if (!given) detected += std::string(form.name) + (format == Format::Srt ? " .srt: " : " .ass: ") + charenc + "; ";
            }
        }
    }
    EXPECT_TRUE(tmp.entries().empty());
    RecordProperty("detected", detected);
}

// Views the opaque handle as the plug-in's own record, to reach fields the API does not return.
// Valid only until the instance is destroyed.
demux_plugin_s* Record(const qtest::Instance& inst) { return static_cast<demux_plugin_s*>(inst.handle()); }

// Every sample's text, the primed one first.
std::vector<std::string> AllTexts(qtest::Instance& inst) {
    std::vector<std::string> texts;
    for (;;) {
        MEDIA_FRAME* frame = nullptr;
        // Start has already primed the first sample, so each round fetches before it advances;
        // advancing first would skip the first cue.
        if (Api().demuxer_get_sample_api_for_mpdec(inst.handle(), &frame, inst.stream_id()) != 1) break;
        texts.emplace_back(reinterpret_cast<const char*>(frame->text), static_cast<size_t>(frame->text_size));
        uint32_t size = 0;
        // An error ends the loop just as the end of the stream does. Callers compare the whole
        // list, so cues lost that way still fail the test.
        if (Api().demuxer_detect_next_sample_api(inst.handle(), nullptr, &size) != 1) break;
    }
    return texts;
}

// A delivered cue ends in a backslash and the letter n, two characters and not a line break.
std::vector<std::string> Expected(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(l + "\\n");
    return out;
}

TEST(TempCopy, StartReadsTheCopyAndLeavesNoFile) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        Format format;
        const Form* form;
        // Null leaves the set to detection.
        const wchar_t* user_set;
    };
    const Row rows[] = {
        {"GBK .srt, GBK given", Format::Srt, &kForms[0], L"GBK"},
        {"GBK .srt, detected", Format::Srt, &kForms[0], nullptr},
        {"Windows-1251 .ass, detected", Format::Ass, &kForms[4], nullptr},
        {"Windows-1251 .ass, given in lower case", Format::Ass, &kForms[4], L"cp1251"},
        {"UTF-16LE with BOM .srt, detected", Format::Srt, &kForms[6], nullptr},
        {"UTF-8 with BOM .srt, detected", Format::Srt, &kForms[8], nullptr},
        {"ASCII .srt, detected", Format::Srt, &kForms[10], nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mixed-case extensions check that start recognises both formats whatever the case.
        const std::string path = dir.file(row.format == Format::Srt ? "film.SRT" : "film.Ass");
        WriteForm(row.format, path, *row.form);
        qtest::LogCapture log;
        qtest::Instance inst(path, row.user_set);
        ASSERT_EQ(inst.select_and_start(0), 1) << log.dump();
        EXPECT_TRUE(tmp.entries().empty());  // the copy's name is gone, FFmpeg reads on
        // The record names the copy's set, not the source's, even when the user gave GBK.
        EXPECT_STREQ(Record(inst)->charenc, "UTF-8");
        // The flag and the path stay in the record after the file itself is gone.
        EXPECT_EQ(Record(inst)->has_temp_copy, 1);
        EXPECT_EQ(Narrow(Record(inst)->temp_path).rfind(tmp.path() + "/", 0), 0u);
        EXPECT_EQ(log.count(kCheckLine), row.user_set ? 0 : 1) << log.dump();
        EXPECT_EQ(log.count(L"demuxer_start_api Create temp file = %ls \n"), 1);
        // Read after the directory was found empty, so the cues come from a file that no longer
        // has a name.
        EXPECT_EQ(AllTexts(inst), Expected(*row.form->lines));
        inst.destroy();
        EXPECT_TRUE(tmp.entries().empty());
    }
}

// One invalid sequence in the middle loses one character, not the rest of the file.
TEST(TempCopy, DamagedInputBecomesReplacementCharacters) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    std::vector<std::string> lines = kChinese;
    // No other line, number or timing in the file contains a '#', so the searches below find
    // exactly this spot.
    lines[3] = "#" + lines[3];  // the marker's bytes are replaced by invalid ones
    const std::string replacement = "\xef\xbf\xbd";
    struct Row {
        const char* name;
        const char* set;
        // The UTF-16 values are built with an explicit length, because a plain literal would end
        // at its first zero byte.
        std::string marker;   // the marker '#' in the file's set
        std::string damage;   // what replaces it
        std::string tail;     // appended to the file
        bool replace_marker;  // expected: U+FFFD for the marker (else the marker stays)
        bool tail_replaced;   // expected: one U+FFFD at the end
    };
    // In the second row 0x81 opens a two-byte GBK character but '#' cannot close it, so only 0x81
    // is lost. In the third, D800 is followed by an ordinary character instead of a low surrogate.
    // The last two rows keep the marker and cut the file off in the middle of a character.
    const Row rows[] = {
        {"GBK, a byte no sequence starts with", "GBK", "#", "\xff", "", true, false},
        {"GBK, a lead byte before an ASCII byte", "GBK", "#", "\x81#", "", true, false},
        {"UTF-16LE, a lone high surrogate", "UTF-16LE", std::string("#\0", 2), std::string("\x00\xd8", 2), "",
         true, false},
        {"GBK ending inside a sequence", "GBK", "#", "#", "\xb0", false, true},
        {"UTF-16LE ending with half a unit", "UTF-16LE", std::string("#\0", 2), std::string("#\0", 2), "\x41",
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file("broken.srt");
        fixtures::WriteSrtFile(path, Cues(lines), "UTF-8");
        std::string expected = qtest::ReadFile(path);
        fixtures::WriteSrtFile(path, Cues(lines), row.set);
        std::string bytes = qtest::ReadFile(path);
        const size_t at = bytes.find(row.marker);
        ASSERT_NE(at, std::string::npos);
        // The damage may be longer than the marker, as in the second row, where one byte becomes
        // two.
        bytes.replace(at, row.marker.size(), row.damage);
        qtest::WriteFile(path, bytes + row.tail);
        if (row.replace_marker) expected.replace(expected.find('#'), 1, replacement);
        // The '#' after the broken lead byte is read again as a character of its own, so the line
        // must begin with U+FFFD and then '#'. The 3 steps over the three UTF-8 bytes of U+FFFD.
        if (row.damage == "\x81#") expected.insert(expected.find(replacement) + 3, "#");
        if (row.tail_replaced) expected += replacement;

        char charenc[kCharencBytes] = {};
        // The set is always given here, so the result does not depend on how detection judges
        // damaged bytes.
        std::strcpy(charenc, row.set);
        qtest::LogCapture log;
        const Copy copy = Convert(path, charenc);
        ASSERT_TRUE(copy.exists);
        EXPECT_EQ(copy.bytes, expected);
        // The failure is logged once although the copy is complete: the line reports damage, not
        // an abandoned conversion.
        EXPECT_EQ(log.count(kConvFailedLine), 1) << log.dump();
    }

    // Through start: every cue after the damage is still delivered.
    const std::string path = dir.file("broken.srt");
    fixtures::WriteSrtFile(path, Cues(lines), "GBK");
    std::string bytes = qtest::ReadFile(path);
    // '#' is a single byte in GBK, so overwriting it in place shifts nothing after it.
    bytes[bytes.find('#')] = '\xff';
    qtest::WriteFile(path, bytes);
    qtest::LogCapture log;
    qtest::Instance inst(path, L"GBK");
    ASSERT_EQ(inst.select_and_start(0), 1) << log.dump();
    std::vector<std::string> want = Expected(lines);
    want[3].replace(0, 1, replacement);
    EXPECT_EQ(AllTexts(inst), want);
}

TEST(TempCopy, UnknownSetLeavesAnEmptyCopy) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    const std::string path = dir.file("film.srt");
    fixtures::WriteSrtFile(path, Cues(kRussian), "WINDOWS-1251");
    {
        char charenc[kCharencBytes] = "NO-SUCH-SET";
        qtest::LogCapture log;
        const Copy copy = Convert(path, charenc);
        // The copy exists although no converter could be opened, so a caller cannot take its
        // presence as success.
        EXPECT_TRUE(copy.exists);
        EXPECT_EQ(copy.bytes, "");
        EXPECT_EQ(log.count(kOpenFailedLine), 1) << log.dump();
        EXPECT_EQ(log.count(kConvFailedLine), 0);
    }
    {
        qtest::LogCapture log;
        qtest::Instance inst(path, L"NO-SUCH-SET");
        EXPECT_EQ(inst.select_and_start(0), -1);
        EXPECT_TRUE(log.has(kOpenFailedLine)) << log.dump();
        // The general failure line comes last, after the one that gives the cause.
        EXPECT_EQ(log.texts().back(), L"[Quobix]Start api Failed \n");
        EXPECT_TRUE(tmp.entries().empty());  // the empty copy is removed too
    }
    {
        SCOPED_TRACE("an empty source, detected");
        qtest::WriteFile(path, "");
        char charenc[kCharencBytes] = {};
        qtest::LogCapture log;
        const Copy copy = Convert(path, charenc);
        EXPECT_TRUE(copy.exists);
        EXPECT_EQ(copy.bytes, "");
        EXPECT_STREQ(charenc, "UTF-8");
        // Comparing the whole log also shows that neither failure line was written: an empty
        // source counts as UTF-8 and converts to an empty copy.
        EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"ConvertTextEncodingToUTF8 Check Text Enc =UTF-8 \n"});
    }
}

// Sets the directory GetAppTmpPath reports while it lives.
class TmpPath {
public:
    // Takes any string, including paths that are no directory. The check is EXPECT because ASSERT
    // returns from the function, which a constructor does not allow.
    explicit TmpPath(const std::string& dir) { EXPECT_EQ(VelkLogSetTmpPath(Widen(dir).c_str()), 0); }
    ~TmpPath() { VelkLogSetTmpPath(nullptr); }
    // A copy's destructor would reset the path while the original still needs it.
    TmpPath(const TmpPath&) = delete;
    TmpPath& operator=(const TmpPath&) = delete;
};

// A directory whose path is exactly bytes long, made of components under NAME_MAX.
std::string MakeDirOfLength(const std::string& base, size_t bytes) {
    std::string path = base;
    while (path.size() < bytes) {
        // The 1 is for the slash. From a 20-byte base to 1011 bytes this makes four components of
        // 200 (824 bytes so far) and a last one of 186. A failed mkdir gives an empty string,
        // which the caller's length check catches.
        const size_t part = std::min<size_t>(200, bytes - path.size() - 1);
        path += "/" + std::string(part, 'd');
        if (mkdir(path.c_str(), 0700) != 0) return "";
    }
    return path;
}

TEST(TempCopy, TemporaryDirectoryThatCannotTakeTheCopy) {
    qtest::ScratchDir dir;
    const std::string source = dir.file("film.srt");
    fixtures::WriteSrtFile(source, Cues(kEnglish));
    const std::string a_file = dir.file("plain-file");
    qtest::WriteFile(a_file, "not a directory");
    const std::string source_bytes = qtest::ReadFile(source);

    // 1011 bytes is the longest directory path with which start still succeeds; the rows below
    // test both sides of that limit.
    const std::string fits = MakeDirOfLength(dir.path(), 1011);
    ASSERT_EQ(fits.size(), 1011u);
    struct Row {
        const char* name;
        std::string tmp_dir;
        int start;
        // Needed to tell the failures apart: the 1012-byte directory is never created, so -1 alone
        // could also mean a missing directory. The empty path in the log shows that its length was
        // the reason.
        bool path_logged;  // the copy's path appears in start's line
    };
    const Row rows[] = {
        {"a regular file", a_file, -1, true},
        {"a directory that is missing", dir.file("missing"), -1, true},
        {"1012 bytes", fits + "d", -1, false},
        {"1011 bytes", fits, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TmpPath tmp(row.tmp_dir);
        qtest::LogCapture log;
        qtest::Instance inst(source);
        EXPECT_EQ(inst.select_and_start(0), row.start) << log.dump();
        const int at = log.find(L"demuxer_start_api Create temp file = %ls \n");
        ASSERT_GE(at, 0);
        const std::wstring logged = log.entries()[static_cast<size_t>(at)].text;
        // With an empty path the %ls vanishes and leaves two spaces before the line break.
        EXPECT_EQ(logged == L"demuxer_start_api Create temp file =  \n", !row.path_logged) << Narrow(logged);
        if (row.start == -1) {
            EXPECT_TRUE(log.has(L"[Quobix]Open input error"));
        }
        // Neither the file standing in for the directory nor the source may be overwritten when
        // the copy cannot be made.
        EXPECT_EQ(qtest::ReadFile(a_file), "not a directory");
        EXPECT_EQ(qtest::ReadFile(source), source_bytes);
        inst.destroy();
    }
    // Nothing was left in the deep directory either.
    EXPECT_EQ(rmdir(fits.c_str()), 0);
}

} // namespace
