// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading one subtitle stream through the plug-in and handing every sample to the output.
#ifndef QUOBIX_TOOLS_RUN_H
#define QUOBIX_TOOLS_RUN_H

#include "output.h"
#include "plugin_host.h"
#include "streams.h"

#include <cstdint>
#include <string>

namespace dump {

struct RunRequest {
    std::string file;
    int stream = 0;
    std::string charset;          // empty: none
    bool seek = false;
    int64_t seek_ticks = 0;
    int64_t count = -1;           // -1: all samples
    std::string png_dir;          // empty: pictures are not written
    int64_t source_ticks = 0;     // the source's duration, for the progress line
};

struct RunResult {
    int64_t samples = 0;          // samples handed to the output
    int64_t pictures_written = 0;
    int64_t undecodable = 0;      // packets the decoder refused, skipped
    bool nothing_after_seek = false;
    bool refused = false;         // the plug-in did not start the stream
};

// Runs one instance on request.stream. False with *error set when the plug-in refuses the
// stream or a picture cannot be written; samples shown before a failure stay shown.
bool run_stream(const Plugin& plugin, const RunRequest& request, SampleWriter* writer,
                RunResult* result, std::string* error);

// The PNG file name of picture sample `number` of stream `stream` inside dir.
std::string png_path(const std::string& dir, int stream, int number);

}  // namespace dump

#endif
