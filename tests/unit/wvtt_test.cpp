// SPDX-License-Identifier: LGPL-2.1-or-later
// The cue boxes of MP4 WebVTT samples: what each sample's text is, and which samples are refused.
#include "timedtext.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>

namespace {

// Big-endian, as MP4 box sizes are stored: 16 becomes 00 00 00 10. The braced list fixes the
// length at four, so zero bytes are kept.
std::string u32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Size 1 means that a 64-bit size follows the type; 26 there is 8 for size and type, 8 for the
// long size, 8 for the inner header and 2 for "Hi". In the overrun row the cue box ends at byte
// 16, but its payload box starts at 8 and claims 20.
TEST(WvttBoxes, SampleText) {
    using fixtures::Mp4Box;
    using fixtures::WvttCue;
    // Shared by several rows: whole, one byte short, and followed by three bytes, too few for a
    // box header.
    const std::string cue = WvttCue("Hello");
    struct {
        const char* name;
        std::string sample;
        bool ok;
        std::string text;
    } rows[] = {
        {"one cue", cue, true, "Hello"},
        {"id, settings and time boxes are skipped",
         Mp4Box("vttc", Mp4Box("iden", "7") + Mp4Box("sttg", "line:0") + Mp4Box("ctim", "00:00.000") +
                            Mp4Box("payl", "<v Bob>Hi</v>")),
         true, "<v Bob>Hi</v>"},
        {"cues of one sample joined by a line feed", fixtures::WvttSample({"<i>one</i>", "two\nlines"}), true,
         "<i>one</i>\ntwo\nlines"},
        {"an empty cue box is a gap", fixtures::WvttSample({}), true, ""},
        {"comments and unknown boxes add nothing", Mp4Box("vtta", "NOTE x") + Mp4Box("free", "zz") + cue, true, "Hello"},
        {"a cue box without payload", Mp4Box("vttc", Mp4Box("iden", "1")), true, ""},
        {"64-bit box size", u32(1) + "vttc" + u32(0) + u32(8 + 8 + 8 + 2) + Mp4Box("payl", "Hi"), true, "Hi"},
        {"size 0 runs to the end", u32(0) + "vttc" + Mp4Box("payl", "end"), true, "end"},
        {"the payload stops at a NUL", Mp4Box("vttc", Mp4Box("payl", std::string("ab\0cd", 5))), true, "ab"},
        {"an empty sample", "", true, ""},
        {"a box past the sample", cue.substr(0, cue.size() - 1), false, ""},
        {"a payload past its cue box", u32(16) + "vttc" + u32(20) + "payl" + "abcd", false, ""},
        {"a size below the header", u32(4) + "vttc", false, ""},
        {"a few stray bytes", cue + "abc", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The preset text proves that the call overwrites it, both for samples without text and
        // for refused ones. A good cue before stray bytes must not leave "Hello" behind either.
        std::string text = "stale", reason;
        bool ok = wvtt_sample_text(reinterpret_cast<const uint8_t*>(row.sample.data()), row.sample.size(), &text,
                                   &reason);
        EXPECT_EQ(ok, row.ok) << reason;
        EXPECT_EQ(text, row.text);
        // A refusal has to explain itself; for accepted samples the reason is not checked.
        if (!ok) {
            EXPECT_FALSE(reason.empty());
        }
    }
}

}  // namespace
