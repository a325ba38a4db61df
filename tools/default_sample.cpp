// SPDX-License-Identifier: LGPL-2.1-or-later
#include "default_sample.h"

#ifdef QUOBIX_DUMP_HAS_FIXTURES
#include "fixtures/fixtures.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unistd.h>

namespace dump {

// Resolves every path from the location of the running executable and makes the default sample on
// demand. The plug-in path and samples_dir both build on executable_dir, and ensure_default_sample
// builds on samples_dir. When no readable sample is there and the fixture generator is compiled
// in, make_default_sample writes one under a temporary name and renames it. A build with
// QUOBIX_DUMP_INSTALLED reports an error instead.
std::string executable_dir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return ".";
    return self.parent_path().string();
}

std::string default_plugin_path() {
    // QUOBIX_DUMP_PLUGIN_DIR: the plug-in folder relative to the tool's own folder.
    const std::filesystem::path dir = std::filesystem::path(executable_dir()) / QUOBIX_DUMP_PLUGIN_DIR;
    return (dir / "libQuobix.so").lexically_normal().string();
}

std::string samples_dir() {
    // The ".." is folded as text, without touching the disk, so this works before the folder
    // exists: /x/build/bin/../samples gives /x/build/samples.
    return std::filesystem::path(executable_dir() + "/../samples").lexically_normal().string();
}

#ifndef QUOBIX_DUMP_INSTALLED
namespace {

// Writes the default sample to path in dir through the fixture generator, when this build has it.
bool make_default_sample(const std::string& dir, const std::string& path, bool* made, std::string* error) {
#ifdef QUOBIX_DUMP_HAS_FIXTURES
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    // The process id keeps two runs at once from writing the same partial file, and staying in the
    // target's folder lets rename replace the name in one step.
    const std::string partial = path + ".part-" + std::to_string(static_cast<long>(getpid()));
    try {
        fixtures::Write(fixtures::DefaultSample(), partial);
    } catch (const std::exception& e) {
        std::remove(partial.c_str());
        *error = std::string("cannot make the default sample: ") + e.what();
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        *error = "cannot store the default sample as " + path + ": " + std::strerror(errno);
        // Removed only after the message is built, because remove can overwrite errno.
        std::remove(partial.c_str());
        return false;
    }
    *made = true;
    return true;
#else
    (void)dir;
    (void)path;
    (void)made;
    *error = "no FILE given, and this build has no fixture generator to make the default sample "
             "(configure with -DQUOBIX_TESTS=ON, or name a FILE)";
    return false;
#endif
}

}  // namespace
#endif

bool ensure_default_sample(std::string* path, bool* made, std::string* error) {
    const std::string dir = samples_dir();
    *path = dir + "/default-sample.mkv";
    *made = false;
#ifdef QUOBIX_DUMP_INSTALLED
    // An install has neither a samples folder nor the generator that fills one.
    *error = "no FILE given, and an installed quobix-dump has no default sample (it is made in a "
             "build tree with tests); name a FILE";
    return false;
#else
    // A readable sample is used as it is, with *made still false.
    if (access(path->c_str(), R_OK) == 0) return true;
    return make_default_sample(dir, *path, made, error);
#endif
}

}  // namespace dump
