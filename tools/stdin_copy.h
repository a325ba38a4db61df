// SPDX-License-Identifier: LGPL-2.1-or-later
// FILE "-": standard input copied to a private temporary file, since the plug-in opens its
// sources by path. The file lies in a directory of its own (mode 0700) under $TMPDIR or /tmp,
// is named after what FFmpeg takes its bytes for (stdin.srt, stdin.ass, stdin.vtt, ...) so the
// plug-in knows a text subtitle file, and is removed when the copy goes, or when the tool is
// interrupted or killed by SIGTERM, SIGHUP or SIGPIPE.
#ifndef QUOBIX_TOOLS_STDIN_COPY_H
#define QUOBIX_TOOLS_STDIN_COPY_H

#include <string>

namespace dump {

class StdinCopy {
public:
    StdinCopy() = default;
    StdinCopy(const StdinCopy&) = delete;
    StdinCopy& operator=(const StdinCopy&) = delete;
    ~StdinCopy();

    // Copies all of standard input. False with *error set to one line when it is a terminal,
    // empty, or cannot be read or stored.
    bool make(std::string* error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace dump

#endif
