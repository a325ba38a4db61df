// SPDX-License-Identifier: LGPL-2.1-or-later
// The output formats of the tool: readable lines (text), a SubRip file (srt), a WebVTT file
// (vtt) and one JSON object per line (json). Each writes to stdout as samples arrive.
#ifndef QUOBIX_TOOLS_OUTPUT_H
#define QUOBIX_TOOLS_OUTPUT_H

#include "sample.h"

#include <cstdio>
#include <memory>
#include <string>

namespace dump {

enum class Format { Text, Srt, Vtt, Json };

class SampleWriter {
public:
    virtual ~SampleWriter() = default;
    // Called once per sample, in delivery order.
    virtual void write(const Sample& sample) = 0;
    // Called once after the last sample of a run that succeeded.
    virtual void finish() {}
    // Whether the format shows pictures at all (SubRip and WebVTT do not).
    virtual bool shows_pictures() const { return true; }
};

std::unique_ptr<SampleWriter> make_text_writer(std::FILE* out);
std::unique_ptr<SampleWriter> make_srt_writer(std::FILE* out);
std::unique_ptr<SampleWriter> make_vtt_writer(std::FILE* out);
std::unique_ptr<SampleWriter> make_json_writer(std::FILE* out);
std::unique_ptr<SampleWriter> make_writer(Format format, std::FILE* out);

// s as a JSON string literal, quotes included; ill-formed UTF-8 becomes U+FFFD.
std::string json_string(const std::string& s);

}  // namespace dump

#endif
