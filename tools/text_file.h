// SPDX-License-Identifier: LGPL-2.1-or-later
// Text subtitle files that FFmpeg cannot open as they are (UTF-16 MicroDVD, a Spruce STL file
// that two of its probes claim), which the plug-in reads by their content.
#ifndef QUOBIX_TOOLS_TEXT_FILE_H
#define QUOBIX_TOOLS_TEXT_FILE_H

#include "plugin_host.h"
#include "streams.h"

#include <string>

namespace dump {

// Starts the plug-in on the only stream of path, as a player would, and on success describes
// the file as the plug-in reads it: one text subtitle stream, its codec that of the FFmpeg
// demuxer the plug-in named in its log. False when the plug-in does not read path. The log sink
// is left set to its own: the caller sets up its own again. echo: the plug-in's lines go on to
// stderr as well (--log).
bool describe_text_file(const Plugin& plugin, const std::string& path, const std::string& charset, bool echo,
                        SourceInfo* info);

}  // namespace dump

#endif
