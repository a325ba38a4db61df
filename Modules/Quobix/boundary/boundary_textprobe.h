// SPDX-License-Identifier: LGPL-2.1-or-later
// Which stand-alone sources are text subtitle files: by their extension, or by what FFmpeg's
// probe of their first bytes names.
#ifndef QUOBIX_BOUNDARY_TEXTPROBE_H
#define QUOBIX_BOUNDARY_TEXTPROBE_H

#include "charset.h"

struct AVInputFormat;

struct TextSource {
    TextFileType type;            // kind None: not a text subtitle file; FFmpeg opens it as it is
    const AVInputFormat* format;  // the demuxer that opens the copy; null: FFmpeg's own probe
};

// What path is. A name with a known extension (text_file_type) is taken by it, unread. Any other
// regular file is probed by content, its head read as text_for_probe gives it (charenc: the
// user's set, may be empty): it is a text file when FFmpeg's probe names one of its text
// subtitle demuxers; when several of them tie, the extensions FFmpeg lists for them decide, and
// else the first of them in our table.
TextSource find_text_source(const wchar_t* path, const char* charenc);

// True for "scheme://..." names, which FFmpeg opens through that protocol: they are not paths.
bool is_url(const char* name);

#endif
