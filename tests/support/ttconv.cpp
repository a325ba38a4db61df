// SPDX-License-Identifier: LGPL-2.1-or-later
#include "support/ttconv.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

// Runs the ttconv program as a child process and, independently of that, parses SubRip text into
// timed cues. RunTtconv waits for the child and reduces its outcome to a bool, with its output
// discarded; TtconvCommand renders the same arguments as one readable line. ParseSubRip leans on
// ReadTime to tell a timing line from other text.
extern char** environ;

namespace qtest {

bool RunTtconv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = "ttconv";
    argv.push_back(name.data());
    // argv needs writable strings, and its pointers stay valid because copies is complete before
    // they are taken.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ttconv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: pid is waited for only after a successful spawn, and a child ended by a
    // signal counts as failure.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TtconvCommand(const std::vector<std::string>& args) {
    std::string line = "ttconv";
    for (const std::string& a : args) line += " " + a;
    return line;
}

namespace {

bool ReadTime(const std::string& text, int64_t* ms) {
    int h = 0, m = 0, s = 0, milli = 0;
    // 01:02:03,450 becomes 3723450 ms; fields that do not parse stay zero.
    const int fields = std::sscanf(text.c_str(), "%d:%d:%d,%d", &h, &m, &s, &milli);
    *ms = ((int64_t{h} * 60 + m) * 60 + s) * 1000 + milli;
    return fields == 4;
}

} // namespace

std::vector<SubRipCue> ParseSubRip(const std::string& srt) {
    std::vector<SubRipCue> cues;
    std::istringstream in(srt);
    std::string line;
    while (std::getline(in, line)) {
        const size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos) continue;
        SubRipCue cue;
        if (!ReadTime(line.substr(0, arrow), &cue.start_ms)) continue;
        ReadTime(line.substr(arrow + 5), &cue.end_ms);
        while (std::getline(in, line) && !line.empty()) cue.text += (cue.text.empty() ? "" : "\n") + line;
        cues.push_back(cue);
    }
    return cues;
}

} // namespace qtest
