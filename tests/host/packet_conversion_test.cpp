// SPDX-License-Identifier: LGPL-2.1-or-later
// Packets of muxed plain-text streams are converted to UTF-8 before the decoder sees them: a
// damaged byte costs one character (U+FFFD), not its cue, and valid packets decode exactly as
// FFmpeg's own recoding decodes them.
#include "ffmpeg_texts.h"
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::Codec;
using fixtures::Event;

namespace {

// Muxes text packets into Matroska, plays them through the plug-in and checks how they were
// converted to UTF-8. One test feeds damaged bytes through WriteRaw and spells out the expected
// texts, with this constant, U+FFFD in UTF-8, where a character was lost. The other muxes valid
// lines in eight sets and takes FFmpeg's own recoding as its reference. Both collect the delivered
// texts with PluginTexts.
const std::string kFffd = "\xEF\xBF\xBD";

std::vector<std::string> PluginTexts(const std::string& path, int stream, const wchar_t* charset) {
    // Made before the instance, so the dump printed for a failed start also holds the lines of
    // creation.
    qtest::LogCapture log;
    qtest::Instance inst(path, charset);
    EXPECT_EQ(inst.select_and_start(stream), 1) << log.dump();
    std::vector<std::string> texts;
    for (const qtest::Sample& s : qtest::ReadAll(inst)) texts.push_back(s.text);
    return texts;
}

// Matroska with one text stream whose packets are exactly the bytes given.
fixtures::Written WriteRaw(const std::string& path, Codec codec, const std::vector<std::string>& packets) {
    // The packets pass as raw bytes, because a conversion on the way into the file would reject or
    // repair the very damage under test.
    fixtures::MediaSpec media;
    media.codec = codec;
    media.raw_packets = true;
    for (size_t i = 0; i < packets.size(); ++i) media.events.push_back({static_cast<int64_t>(i) * 2000 + 1000, 1500, packets[i], {}});
    return fixtures::Write(media, path);
}

// In most rows the damaged packet stands between two intact ones, which must come out unharmed:
// nothing left over from a broken packet may leak into the next.
TEST(PacketConversion, ADamagedByteCostsOneCharacterNotTheCue) {
    qtest::ScratchDir dir;
    struct Row {
        const char* name;
        Codec codec;
        const wchar_t* set;
        std::vector<std::string> packets;
        std::vector<std::string> texts;
    };
    // How much one U+FFFD replaces depends on the set. In UTF-8 the cut sequence E2 9C is two
    // bytes but yields one mark. In GBK, BA opens a pair, but "1" (31) cannot close it, so only BA
    // is replaced and the "1" survives. 8F has no character in WINDOWS-1252.
    const Row rows[] = {
        {"UTF-8, an invalid byte", Codec::SubRip, L"UTF-8",
         {"before", "caf\xC3\xA9 \xFF ok", "after \xE2\x9C\x93"},
         {"before\\n", "caf\xC3\xA9 " + kFffd + " ok\\n", "after \xE2\x9C\x93\\n"}},
        {"UTF-8, a sequence cut at the packet's end", Codec::SubRip, L"UTF-8",
         {"before", "cut \xE2\x9C", "after"}, {"before\\n", "cut " + kFffd + "\\n", "after\\n"}},
        {"WINDOWS-1252 with 0x8F", Codec::SubRip, L"WINDOWS-1252",
         {"caf\xE9", "odd \x8F byte", "na\xEFve"},
         {"caf\xC3\xA9\\n", "odd " + kFffd + " byte\\n", "na\xC3\xAFve\\n"}},
        {"GBK, a pair cut by ASCII", Codec::SubRip, L"GBK",
         {"\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA" "1", "\xCA\xC0\xBD\xE7"},
         {"\xE4\xBD\xA0\xE5\xA5\xBD\\n", "\xE4\xBD\xA0" + kFffd + "1\\n", "\xE4\xB8\x96\xE7\x95\x8C\\n"}},
        {"GBK, a pair cut by the packet's end", Codec::SubRip, L"GBK",
         {"\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA", "\xCA\xC0\xBD\xE7"},
         {"\xE4\xBD\xA0\xE5\xA5\xBD\\n", "\xE4\xBD\xA0" + kFffd + "\\n", "\xE4\xB8\x96\xE7\x95\x8C\\n"}},
        {"ASS in WINDOWS-1252", Codec::Ass, L"WINDOWS-1252",
         {"0,0,Default,,0,0,0,,caf\xE9", "1,0,Default,,0,0,0,,odd \x8F, byte", "2,0,Default,,0,0,0,,fin"},
         {"caf\xC3\xA9\\n", "odd " + kFffd + ", byte\\n", "fin\\n"}},
        {"WebVTT in UTF-8", Codec::WebVtt, L"UTF-8", {"one", "t\xC0wo", "three"},
         {"one\\n", "t" + kFffd + "wo\\n", "three\\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes over the same file, which is played before the next row begins.
        const auto w = WriteRaw(dir.file("damaged.mkv"), row.codec, row.packets);
        EXPECT_EQ(PluginTexts(w.path, w.subtitle_index, row.set), row.texts);
    }
}

// Valid text in every set decodes byte for byte as FFmpeg's recoding decodes it, given or
// detected. (That valid UTF-8 goes to the decoder uncopied is a speed matter: bench/run's text rows.)
TEST(PacketConversion, ValidPacketsDecodeAsFFmpegsRecodingDecodesThem) {
    qtest::ScratchDir dir;
    struct Row {
        const char* set;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"GBK", {"我们明天早上八点在火车站见面。", "你知道这件事情的真相吗？", "他说他不会再回来了。"}},
        {"BIG5", {"我們明天早上八點在火車站見面。", "你知道這件事情的真相嗎？", "他說他不會再回來了。"}},
        {"SHIFT_JIS", {"明日の朝八時に駅で会いましょう。", "この事件の真相を知っていますか？", "彼はもう二度と戻らないと言った。"}},
        {"EUC-KR", {"내일 아침 여덟 시에 기차역에서 만나요.", "이 사건의 진실을 알고 있나요?", "그는 다시는 돌아오지 않겠다고 말했어요."}},
        {"WINDOWS-1251", {"Встретимся завтра в восемь утра на вокзале.", "Ты знаешь, что на самом деле произошло?", "Он сказал, что больше никогда не вернётся."}},
        {"WINDOWS-1252", {"Rendez-vous demain à huit heures à la gare.", "Le cœur a ses raisons… « Ça coûte 5 € »", "Ça fait déjà trois heures."}},
        // Every cue ends in a letter that glibc holds back until the packet's flush.
        {"WINDOWS-1258", {"Chúng ta đi đâu?", "Tôi không biết đọc", "Xin chào các bạn"}},
        {"UTF-8", {"Встретимся завтра в восемь утра.", "我们明天早上八点见面。", "Ça coûte 5 €"}},
    };
    for (const Row& row : rows) {
        // Declared inside the loop, so the events of one row do not pile up in the next.
        fixtures::MediaSpec media;
        media.layout = "vs";
        media.charset = row.set;
        for (size_t i = 0; i < row.lines.size(); ++i) media.events.push_back({static_cast<int64_t>(i) * 2000 + 1000, 1500, row.lines[i], {}});
        const auto w = fixtures::Write(media, dir.file("valid.mkv"));
        std::vector<std::string> originals;
        for (const std::string& l : row.lines) originals.push_back(l + "\\n");
        const std::vector<std::string> ffmpeg = qtest::FFmpegTexts(w.path, w.subtitle_index, row.set);
        // Checks the reference itself first. Once FFmpeg's texts equal the original lines,
        // agreeing with FFmpeg below also means that the text is right.
        EXPECT_EQ(ffmpeg, originals) << row.set;
        // Kept in a named variable because the loop below holds only a pointer into it.
        const std::wstring given = qtest::Widen(row.set);
        // Runs each file twice, with the set given and with null for detection. The cast is needed
        // because the elements of a braced list must share one type for it to be deduced.
        for (const wchar_t* charset : {given.c_str(), static_cast<const wchar_t*>(nullptr)}) {
            SCOPED_TRACE(std::string(row.set) + (charset ? ", given" : ", detected"));
            EXPECT_EQ(PluginTexts(w.path, w.subtitle_index, charset), ffmpeg);
        }
    }
}

} // namespace
