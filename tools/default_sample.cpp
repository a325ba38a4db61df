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

std::string executable_dir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return ".";
    return self.parent_path().string();
}

std::string default_plugin_path() {
    return std::filesystem::path(executable_dir() + "/../lib/libQuobix.so").lexically_normal().string();
}

std::string samples_dir() {
    return std::filesystem::path(executable_dir() + "/../samples").lexically_normal().string();
}

bool ensure_default_sample(std::string* path, bool* made, std::string* error) {
    const std::string dir = samples_dir();
    *path = dir + "/default-sample.mkv";
    *made = false;
    if (access(path->c_str(), R_OK) == 0) return true;
#ifdef QUOBIX_DUMP_HAS_FIXTURES
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    const std::string partial = *path + ".part-" + std::to_string(static_cast<long>(getpid()));
    try {
        fixtures::Write(fixtures::DefaultSample(), partial);
    } catch (const std::exception& e) {
        std::remove(partial.c_str());
        *error = std::string("cannot make the default sample: ") + e.what();
        return false;
    }
    if (std::rename(partial.c_str(), path->c_str()) != 0) {
        *error = "cannot store the default sample as " + *path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    *made = true;
    return true;
#else
    *error = "no FILE given, and this build has no fixture generator to make the default sample "
             "(configure with -DQUOBIX_TESTS=ON, or name a FILE)";
    return false;
#endif
}

}  // namespace dump
