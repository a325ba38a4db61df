// SPDX-License-Identifier: LGPL-2.1-or-later
// Character sets with shift states (ISO-2022-JP, ISO-2022-KR): a damaged byte inside a run of
// two-byte characters costs the characters it breaks, and the text after it still reads in the
// run's set, in stand-alone files and in muxed packets alike.
#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

using fixtures::Event;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// utf8 in set, as one conversion ending in the initial state.
std::string Encode(const std::string& set, const std::string& utf8) {
    const iconv_t cd = iconv_open(set.c_str(), "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << set;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* from = const_cast<char*>(utf8.data());
    size_t from_left = utf8.size();
    char* to = &out[0];
    size_t to_left = out.size();
    EXPECT_EQ(iconv(cd, &from, &from_left, &to, &to_left), 0u);
    iconv(cd, nullptr, nullptr, &to, &to_left);
    iconv_close(cd);
    out.resize(out.size() - to_left);
    return out;
}

// Flips the top bit of the second character's second byte in the first two-byte run at or
// after from (after ESC $ B or SO): the pair turns invalid and so does the damaged byte.
void DamageSecondCharacter(std::string& bytes, size_t from) {
    const size_t jis = bytes.find("\x1B$B", from);
    const size_t so = bytes.find('\x0E', from);
    const size_t run = jis != std::string::npos ? jis + 3 : so + 1;
    ASSERT_LT(run + 3, bytes.size());
    bytes[run + 3] = static_cast<char>(bytes[run + 3] ^ 0x80);
}

// What the damage above leaves of a cue that begins with two three-byte characters.
std::string Damaged(const std::string& cue) { return cue.substr(0, 3) + kFffd + kFffd + cue.substr(6); }

TEST(StatefulCharset, ADamagedByteKeepsTheShiftState) {
    qtest::ScopedTmpDir tmp;
    qtest::ScratchDir dir;
    struct Row {
        const char* set;
        const wchar_t* given;
        std::vector<std::string> cues;  // the second is damaged inside its first run
    };
    const Row rows[] = {
        {"ISO-2022-JP", L"ISO-2022-JP",
         {"日本語の字幕です。", "明日の朝八時に駅で会いましょう。", "この事件の真相を知っていますか？"}},
        {"ISO-2022-KR", L"ISO-2022-KR",
         {"내일 아침 여덟 시에 만나요.", "기차역에서 만나요.", "그는 다시는 돌아오지 않겠다고 말했어요."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        const std::vector<std::string> want = {row.cues[0] + "\\n", Damaged(row.cues[1]) + "\\n", row.cues[2] + "\\n"};
        {
            SCOPED_TRACE("SubRip file");
            std::string srt;
            for (size_t i = 0; i < row.cues.size(); ++i) {
                srt += std::to_string(i + 1) + "\n00:00:0" + std::to_string(2 * i + 1) + ",000 --> 00:00:0" +
                       std::to_string(2 * i + 2) + ",500\n" + row.cues[i] + "\n\n";
            }
            std::string bytes = Encode(row.set, srt);
            DamageSecondCharacter(bytes, bytes.find("00:00:04,500"));
            const std::string path = dir.file("damaged.srt");
            qtest::WriteFile(path, bytes);
            EXPECT_EQ(qtest::StartedTexts(path, 0, row.given), want);
        }
        {
            SCOPED_TRACE("Matroska track");
            fixtures::MediaSpec media;
            media.raw_packets = true;
            for (size_t i = 0; i < row.cues.size(); ++i) {
                std::string packet = Encode(row.set, row.cues[i]);
                if (i == 1) DamageSecondCharacter(packet, 0);
                media.events.push_back({static_cast<int64_t>(i) * 2000 + 1000, 1500, packet, {}});
            }
            const auto w = fixtures::Write(media, dir.file("damaged.mkv"));
            EXPECT_EQ(qtest::StartedTexts(w.path, w.subtitle_index, row.given), want);
        }
    }
}

} // namespace
