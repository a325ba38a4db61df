// SPDX-License-Identifier: LGPL-2.1-or-later
// Stand-in for the host application's logging library.
#include "VelkLogHost.h"
#include "Host/utf8_append.h"
#include "HostApi/VelkLog.h"
#include "Common/strconv.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Formats wide printf-style log entries, passes them to a replaceable sink, and tells callers
// which temporary directory to use. The exported functions share one LogState and lock its mutex
// before reading or changing it. VelkLogEx still holds that lock while the sink runs, so a sink
// must not call back into these functions.
#define VELK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct LogState {
    std::mutex lock;
    VelkLogSink sink = nullptr;
    void* user = nullptr;
    bool quiet = false;
    std::wstring tmp_override;
};

LogState& state() {
    // Built on first use, so calls made during static initialization elsewhere also find it ready.
    static LogState s;
    return s;
}

// The default: each entry on stderr as a line of its own. The plug-in's formats end in a line
// feed or in nothing; one is added where it is missing, so entries never run together.
void write_to_stderr(const wchar_t*, const wchar_t* text, void*) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) AppendUtf8(out, static_cast<uint32_t>(*p));
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    std::fputs(out.c_str(), stderr);
}

// A private directory of the current user: ours, a real directory, closed to others.
bool is_private_dir(const std::string& path) {
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a directory fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string default_tmp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string dir = root + "/velk-" + std::to_string(static_cast<unsigned long>(geteuid()));
    // An existing entry is acceptable at this point, as is_private_dir judges it next.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    if (is_private_dir(dir)) return dir;
    // Someone else holds the usual name (or left it open to others): use a fresh one instead.
    std::string templ = dir + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return std::string();
    return templ;
}

} // namespace

VELK_EXPORT void VelkLogSetSink(VelkLogSink sink, void* user) {
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.sink = sink;
    s.user = user;
}

VELK_EXPORT void VelkLogSetQuiet(int quiet) {
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.quiet = quiet != 0;
}

VELK_EXPORT int VelkLogSetTmpPath(const wchar_t* path) {
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (path && std::wcslen(path) >= kPathBufferChars) return -1;
    s.tmp_override = path ? path : L"";
    return 0;
}

VELK_EXPORT int VelkLogEx(const wchar_t* format, ...) {
    if (!format) return 0;
    LogState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.quiet) return 0;
    std::wstring text(256, L'\0');
    // Each pass needs a fresh va_start, since vswprintf consumes the arguments. The buffer grows
    // fourfold from 256 to 1,048,576, seven tries in all; if the last fails too, the bare format
    // string is logged.
    for (;;) {
        va_list args;
        va_start(args, format);
        int n = std::vswprintf(&text[0], text.size(), format, args);
        va_end(args);
        if (n >= 0) {
            text.resize(static_cast<size_t>(n));
            break;
        }
        // vswprintf gives no size hint; grow until it fits, within reason.
        if (text.size() >= (1u << 20)) {
            text = format;
            break;
        }
        text.resize(text.size() * 4);
    }
    VelkLogSink sink = s.sink ? s.sink : write_to_stderr;
    sink(format, text.c_str(), s.user);
    return static_cast<int>(text.size());
}

VELK_EXPORT int GetAppTmpPath(wchar_t* path) {
    if (!path) return 0;
    LogState& s = state();
    std::wstring dir;
    {
        // Only the copy is made under the lock, so the file system work below does not hold up
        // logging.
        std::lock_guard<std::mutex> g(s.lock);
        dir = s.tmp_override;
    }
    if (dir.empty()) {
        std::string narrow = default_tmp_dir();
        // UTF-8 never has fewer bytes than characters, so a byte count below the limit fits buf
        // too.
        if (narrow.empty() || narrow.size() >= kPathBufferChars) return 0;
        wchar_t buf[kPathBufferChars];
        NarrowToWide(narrow.c_str(), buf, kPathBufferChars);
        dir = buf;
    }
    if (dir.size() >= kPathBufferChars) return 0;
    // The caller's buffer must have room for up to 1024 wchar_t, terminator included; on a 0
    // return it is left untouched.
    std::wmemcpy(path, dir.c_str(), dir.size() + 1);
    return 1;
}
