// SPDX-License-Identifier: LGPL-2.1-or-later
// EBU-STL subtitle files (EBU Tech 3264, the binary exchange format broadcasters and archives
// use): a 1024-byte General Subtitle Information (GSI) block, then 128-byte Text and Timing
// Information (TTI) blocks. Bytes in, cues out; no FFmpeg and no instance record.
//
// The cues are TimedCue display states (timedtext.h): SubRip markup, <i>...</i> for italics,
// a line feed between lines and never an empty line, '&' '<' '>' written as entities, so a
// cue goes through FFmpeg's SubRip decoder as a TTML file's cues do.
#ifndef QUOBIX_TIMEDTEXT_EBUSTL_H
#define QUOBIX_TIMEDTEXT_EBUSTL_H

#include "timedtext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kEbuStlGsiBytes = 1024;
constexpr size_t kEbuStlTtiBytes = 128;

// The stream announcement's four-character code for an EBU-STL file: FFmpeg's codec "stl" is
// the unrelated Spruce text format, so EBU-STL gets a code of its own.
constexpr char kEbuStlFourcc[5] = "ebus";

// Whether the bytes start as an EBU-STL file: the GSI's disk format code (bytes 3-10) reads
// "STLnn.01" with two digits nn (Tech 3264 defines STL25.01 and STL30.01; STL24.01, STL50.01
// and the like that tools write are taken the same way). Looks at the first 11 bytes only,
// whatever the extension; fewer bytes answer false.
bool LooksLikeEbuStl(const uint8_t* data, size_t size);

struct EbuStlParse {
    // False: the bytes are refused as a whole (not EBU-STL, a GSI cut short, an unusable frame
    // rate); cues is empty and problems holds why.
    bool ok = false;
    // The display states, sorted by begin_ticks; begin < end; times in 100-ns ticks from the
    // start-of-programme time code (TCP).
    std::vector<TimedCue> cues;
    // What was dropped or taken with a guess, one short English phrase each, without a trailing
    // line feed, in file order: for the caller's log (this layer has none).
    std::vector<std::string> problems;
};

// Reads a whole EBU-STL file. Never reads past data + size. A file whose length is not the GSI
// plus whole TTI blocks loses the cut block; a block count (TNB) past the file's end reads the
// blocks the file holds; a damaged block (time code out of range, unknown cumulative status or
// comment flag, a broken chain of extension blocks) costs its subtitle. Each of these adds a
// problem. Comments and user-data blocks are left out without one.
EbuStlParse ParseEbuStl(const uint8_t* data, size_t size);

#endif
