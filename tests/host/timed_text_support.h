// SPDX-License-Identifier: LGPL-2.1-or-later
// TTML documents through the table, for the timed-text suites: documents written by hand, each
// read as a stand-alone file and as the one sample of an 'stpp' track.
#ifndef QUOBIX_TESTS_HOST_TIMED_TEXT_SUPPORT_H
#define QUOBIX_TESTS_HOST_TIMED_TEXT_SUPPORT_H

#include "fixtures/fixtures.h"
#include "support/plugin.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace timed_text {

using qtest::kTicksPerMs;

struct Cue {
    int64_t start_ms;
    int64_t duration_ms;
    std::string text; // as the host reads it, with the "\n" ending every line
};

struct DocumentRow {
    const char* name;
    std::string document;
    std::vector<Cue> cues;
};

const std::string kNs = "xmlns='http://www.w3.org/ns/ttml'";
const std::string kStyling = "xmlns:tts='http://www.w3.org/ns/ttml#styling'";
const std::string kParameter = "xmlns:ttp='http://www.w3.org/ns/ttml#parameter'";

inline std::string Tt(const std::string& body, const std::string& head = "", const std::string& attributes = "") {
    return "<tt " + kNs + " " + kStyling + " " + kParameter + " " + attributes + "><head>" + head + "</head><body>" +
           body + "</body></tt>";
}

inline std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One stpp sample from 0 holding the document, long enough for every row's cues (20 s).
inline std::string StppOf(const qtest::ScratchDir& dir, const std::string& document, const std::string& name) {
    fixtures::Mp4TextTrack track;
    track.codec = fixtures::Mp4TextCodec::Stpp;
    track.samples = {{20000, document}};
    fixtures::WriteMp4TextTrack(dir.file(name), track);
    return dir.file(name);
}

inline void ExpectCues(const std::string& path, const std::vector<Cue>& want) {
    qtest::Instance inst(path);
    ASSERT_EQ(inst.select_and_start(0), 1);
    const std::vector<qtest::Sample> got = qtest::ReadAll(inst);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(got[i].start, want[i].start_ms * kTicksPerMs);
        EXPECT_EQ(got[i].duration, want[i].duration_ms * kTicksPerMs);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

// The row's document as doc.ttml and as the sample of doc.mp4 gives the row's cues.
inline void ExpectFileAndStppCues(const DocumentRow& row) {
    qtest::ScratchDir dir;
    {
        SCOPED_TRACE("stand-alone .ttml");
        qtest::WriteFile(dir.file("doc.ttml"), row.document);
        ExpectCues(dir.file("doc.ttml"), row.cues);
    }
    {
        SCOPED_TRACE("stpp sample");
        ExpectCues(StppOf(dir, row.document, "doc.mp4"), row.cues);
    }
}

// Starts an instance on path, which must be refused with a log line of this format: the
// line's text ("" when there was none, which fails the test).
inline std::string RefusedStartLine(const std::string& path, const wchar_t* format) {
    qtest::LogCapture log;
    qtest::Instance inst(path);
    EXPECT_EQ(inst.select_and_start(0), -1);
    const int at = log.find(format);
    EXPECT_GE(at, 0) << log.dump();
    return at < 0 ? std::string() : qtest::Narrow(log.entries()[static_cast<size_t>(at)].text);
}

// A row's name as a test name: its letters and digits.
inline std::string RowName(const ::testing::TestParamInfo<DocumentRow>& param) {
    std::string name;
    for (const char* c = param.param.name; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

} // namespace timed_text

#endif
