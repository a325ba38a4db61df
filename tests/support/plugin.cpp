// SPDX-License-Identifier: LGPL-2.1-or-later
#include "support/plugin.h"

#include "Host/Velk_Log/VelkLogHost.h"
#include "Host/utf8_append.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qtest {
namespace {

// Loads the plug-in under test once per process and supplies the helpers the tests share around
// it. A call through Api() or PluginSymbol() goes to plugin_handle(), which opens the library on
// first use and keeps it open, and Instance drives the resulting table from create to destroy.
// LogCapture and ScopedTmpDir both change process-wide state of the logging library, its sink and
// its temporary path, and reset it in their destructors. Both kinds of temporary directory are
// made by make_temp_dir() and deleted by remove_tree().
void drop_entry(const wchar_t*, const wchar_t*, void*) {}

// Outside a capture, log lines would only clutter the test output.
struct QuietByDefault {
    // Runs during static initialization, so the dropping sink is in place before a test body
    // starts.
    QuietByDefault() { VelkLogSetSink(drop_entry, nullptr); }
} quiet_by_default;

void* plugin_handle() {
    // The static local is initialized once even when several threads arrive together; nothing
    // calls dlclose, so pointers from dlsym stay valid until the process ends.
    static void* handle = [] {
        const char* path = std::getenv("QUOBIX_PLUGIN");
        if (!path || !*path) path = QUOBIX_PLUGIN_PATH;
        // RTLD_NOW makes an unresolved function fail here, with a dlerror() message, instead of at
        // its first call in some test.
        void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load plug-in %s: %s\n", path, dlerror());
            std::abort();
        }
        return h;
    }();
    return handle;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

void remove_tree(const std::string& path) {
    // FTW_DEPTH visits a directory after its contents, so std::remove finds it empty; FTW_PHYS
    // keeps the walk from following symbolic links out of the tree. The walk stops at the first
    // entry that cannot be removed.
    if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string make_temp_dir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so templ then holds the name of the real
    // directory.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
}

} // namespace

const DemuxerApiTable& Api() {
    static DemuxerApiTable table = [] {
        DemuxerApiTable t{};
        auto fill = reinterpret_cast<ExportDemuxerAPIs_fn>(dlsym(plugin_handle(), "ExportDemuxerAPIs"));
        if (!fill) {
            std::fprintf(stderr, "ExportDemuxerAPIs not found\n");
            std::abort();
        }
        fill(&t);
        return t;
    }();
    return table;
}

void* PluginSymbol(const char* name) {
    void* sym = dlsym(plugin_handle(), name);
    EXPECT_NE(sym, nullptr) << "missing symbol " << name;
    return sym;
}

std::wstring Widen(const std::string& utf8) {
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        int extra;
        // The lead byte gives the top bits and the number of continuation bytes, each adding six
        // bits. For C3 A9: C3 & 1F is 3, and (3 << 6) | 29 hex gives E9, the letter é.
        if (c < 0x80) { cp = c; extra = 0; }
        else if (c < 0xE0) { cp = c & 0x1F; extra = 1; }
        else if (c < 0xF0) { cp = c & 0x0F; extra = 2; }
        else { cp = c & 0x07; extra = 3; }
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // One wchar_t takes the whole code point, which relies on the 32-bit wchar_t of Linux; no
        // surrogate pairs are produced.
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string Narrow(const std::wstring& wide) {
    std::string out;
    for (wchar_t w : wide) AppendUtf8(out, static_cast<uint32_t>(w));
    return out;
}

LogCapture::LogCapture() { VelkLogSetSink(&LogCapture::sink, this); }
// Goes back to dropping entries, not to the sink set before, so captures must not overlap.
LogCapture::~LogCapture() { VelkLogSetSink(drop_entry, nullptr); }

void LogCapture::sink(const wchar_t* format, const wchar_t* text, void* user) {
    static_cast<LogCapture*>(user)->entries_.push_back({format, text});
}

std::vector<std::wstring> LogCapture::formats() const {
    std::vector<std::wstring> out;
    for (const auto& e : entries_) out.push_back(e.format);
    return out;
}

std::vector<std::wstring> LogCapture::texts() const {
    std::vector<std::wstring> out;
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

int LogCapture::count(const std::wstring& format) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.format == format; }));
}

int LogCapture::find(const std::wstring& format, int from) const {
    // A negative from counts as 0. To check that entries come in order, pass the previous result
    // plus 1.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < entries_.size(); ++i) {
        if (entries_[i].format == format) return static_cast<int>(i);
    }
    return -1;
}

std::string LogCapture::dump() const {
    std::string out;
    // Adds a line break only where the text does not already end in one.
    for (const auto& e : entries_) out += "  " + Narrow(e.text) + (Narrow(e.text).empty() || Narrow(e.text).back() != '\n' ? "\n" : "");
    return out;
}

ScopedTmpDir::ScopedTmpDir() : path_(make_temp_dir("quobix-tmp")) {
    VelkLogSetTmpPath(Widen(path_).c_str());
}

ScopedTmpDir::~ScopedTmpDir() {
    VelkLogSetTmpPath(nullptr);
    // Gives the owner full access again in case a test took it away; without it the walk could not
    // list or empty the directory.
    chmod(path_.c_str(), 0700);
    remove_tree(path_);
}

std::vector<std::string> ScopedTmpDir::entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir returns names in no fixed order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::ScratchDir() : path_(make_temp_dir("quobix-scratch")) {}
ScratchDir::~ScratchDir() { remove_tree(path_); }

Instance::Instance(const std::string& path, const wchar_t* charset) {
    std::wstring wpath = Widen(path);
    tag_DecoderParamSetting param{};
    param.charenc = charset;
    // The parameter block is passed only when a character set is given; otherwise the plug-in gets
    // null.
    handle_ = Api().demuxer_create_api(wpath.c_str(), charset ? &param : nullptr);
}

Instance::~Instance() { destroy(); }

void Instance::destroy() {
    if (handle_) Api().demuxer_destroy_api(handle_);
    // Clearing the handle lets a test call destroy() early without the destructor destroying the
    // instance again.
    handle_ = nullptr;
}

int32_t Instance::select_and_start(int stream_index) {
    stream_id_ = StreamId(stream_index);
    // A refused selection returns -1 and start is never called.
    if (Api().demuxer_add_select_stream_api(handle_, stream_id_, 0) != 1) return -1;
    return Api().demuxer_start_api(handle_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int FileDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            // Passing one byte less than the buffer keeps the terminating zero, which readlink
            // does not write. The entries "." and ".." are not links, so they are skipped here.
            if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
            // Pipes and sockets read as "pipe:[...]" or "socket:[...]", without a leading slash.
            // The /proc/ test leaves out the descriptor that opendir itself holds on this listing.
            if (target[0] == '/' && std::strncmp(target, "/proc/", 6) != 0) ++n;
        }
        closedir(d);
    }
    return n;
}

} // namespace qtest
