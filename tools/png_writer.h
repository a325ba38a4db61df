// SPDX-License-Identifier: LGPL-2.1-or-later
// Picture samples as RGBA PNG files: YUVA 4:2:0 to RGBA with libswscale, then FFmpeg's own
// png encoder.
#ifndef QUOBIX_TOOLS_PNG_WRITER_H
#define QUOBIX_TOOLS_PNG_WRITER_H

#include "HostApi/DemuxerApi.h"

#include <string>

struct SwsContext;

namespace dump {

class PngWriter {
public:
    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Writes the picture sample frame (kind 4, planes as the plug-in lays them out) to path.
    // False with *error set when the picture is empty or a step fails; no file is left behind.
    bool write(const MEDIA_FRAME& frame, const std::string& path, std::string* error);

private:
    SwsContext* sws_ = nullptr;  // reused while pictures keep their size
};

}  // namespace dump

#endif
