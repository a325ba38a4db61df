// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's own look at a source with libavformat, as a player probes a file before it picks
// a subtitle stream: what streams there are and how long the source runs.
#ifndef QUOBIX_TOOLS_STREAMS_H
#define QUOBIX_TOOLS_STREAMS_H

#include "HostApi/DemuxerApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dump {

struct StreamEntry {
    int index = 0;
    std::string type;      // "video", "audio", "subtitle", "data", "attachment", "unknown"; "captions"
                           // for a caption service after the container's streams (CC2, 708 service 1)
    std::string codec;     // FFmpeg's codec name ("subrip", "hdmv_pgs_subtitle", ...)
    std::string language;  // the "language" tag, or empty
    std::string form;      // subtitles: "text" or "picture" (FFmpeg's codec properties), else ""
    bool captions = false; // a video stream whose CC1 the plug-in serves (form "text, c608 captions"), or
                           // another caption service (form "text, CC3", "text, 708 service 1")
    bool is_subtitle() const { return type == "subtitle"; }
    // Streams the plug-in reads: subtitle streams, and video streams that carry captions.
    bool is_readable() const { return is_subtitle() || captions; }
};

struct SourceInfo {
    int64_t duration_ticks = 0;    // 100-ns ticks; 0 when FFmpeg knows none
    std::vector<StreamEntry> streams; // the container's, by index, then caption services
    // The first subtitle stream, or -1.
    int first_subtitle() const;
    // The entry of stream index `index`, or null.
    const StreamEntry* find(int index) const;
    // How many of the streams are the container's own.
    size_t container_streams() const;
};

// Opens path (a file, or a URL FFmpeg opens) with libavformat and reads its stream information.
// False with *error set to one line, "cannot open PATH: REASON" or "cannot read PATH: REASON",
// when it is missing, a directory, empty, or FFmpeg cannot open or recognise it.
bool probe_source(const std::string& path, SourceInfo* info, std::string* error);

// A file FFmpeg cannot open as it is (UTF-16 MicroDVD, a Spruce STL file that two of its probes
// claim) described as the plug-in's listing serves it: each listed stream a subtitle stream with
// its label as codec. False when the listing is empty.
bool describe_served_file(const std::vector<DemuxerStreamEntry>& listed, SourceInfo* info);

// Whether FFmpeg reads any packet of stream `stream` from path (true where it cannot tell).
bool stream_has_packets(const std::string& path, int stream);

}  // namespace dump

#endif
