// SPDX-License-Identifier: LGPL-2.1-or-later
// The command line of quobix-dump.
#ifndef QUOBIX_TOOLS_OPTIONS_H
#define QUOBIX_TOOLS_OPTIONS_H

#include "output.h"

#include <cstdint>
#include <string>

namespace dump {

struct Options {
    std::string file;         // empty: the default sample
    bool list = false;
    int stream = -1;          // -1: the first subtitle stream
    Format format = Format::Text;
    std::string charset;      // empty: the plug-in detects it
    std::string png_dir;      // empty: pictures are not written
    bool seek = false;
    int64_t seek_ticks = 0;
    int64_t count = -1;       // -1: every sample
    bool log = false;
    std::string plugin;       // empty: the plug-in that came with the tool
    bool help = false;
    bool version = false;
};

// Parses argv. False with *error set to one line for a bad command line.
bool parse_options(int argc, char** argv, Options* options, std::string* error);

// The --help text.
const char* usage_text();

}  // namespace dump

#endif
