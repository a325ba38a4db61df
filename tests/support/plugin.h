// SPDX-License-Identifier: LGPL-2.1-or-later
// Test support: the plug-in loaded as a host loads it, log capture through the stand-in
// logging library, and private temporary directories.
#ifndef QUOBIX_TESTS_SUPPORT_PLUGIN_H
#define QUOBIX_TESTS_SUPPORT_PLUGIN_H

#include "HostApi/DemuxerApi.h"

#include <string>
#include <utility>
#include <vector>

namespace qtest {

// The table of the plug-in at QUOBIX_PLUGIN_PATH (or $QUOBIX_PLUGIN), loaded once with dlopen.
const DemuxerApiTable& Api();

// A symbol of the loaded plug-in by its (mangled) name; fails the test when it is missing.
void* PluginSymbol(const char* name);
template <class F>
F PluginFunction(const char* name) {
    return reinterpret_cast<F>(PluginSymbol(name));
}

// UTF-8 <-> wide for building paths and names in tests.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// Collects every log entry while it lives. Outside a capture, entries are dropped.
class LogCapture {
public:
    struct Entry {
        std::wstring format;
        std::wstring text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<std::wstring> formats() const;
    std::vector<std::wstring> texts() const;
    // Number of entries with exactly this format.
    int count(const std::wstring& format) const;
    bool has(const std::wstring& format) const { return count(format) > 0; }
    // Index of the first entry with this format at or after from, or -1.
    int find(const std::wstring& format, int from = 0) const;
    void clear() { entries_.clear(); }
    // All formatted texts, one per line, for failure messages.
    std::string dump() const;

private:
    static void sink(const wchar_t* format, const wchar_t* text, void* user);
    std::vector<Entry> entries_;
};

// A fresh private directory that GetAppTmpPath reports while this lives; removed with its
// contents afterwards.
class ScopedTmpDir {
public:
    ScopedTmpDir();
    ~ScopedTmpDir();
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;
    const std::string& path() const { return path_; }
    std::vector<std::string> entries() const; // names inside, sorted
private:
    std::string path_;
};

// A scratch directory for fixture files, removed with its contents afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

// One plug-in instance, destroyed with this object.
class Instance {
public:
    // charset: the user's character set, or null for none.
    explicit Instance(const std::string& path, const wchar_t* charset = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    DemuxHandle handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Selects stream index (with the id mark) and starts; returns start's result.
    int32_t select_and_start(int stream_index);
    uint32_t stream_id() const { return stream_id_; }
    void destroy();
private:
    DemuxHandle handle_ = nullptr;
    uint32_t stream_id_ = 0;
};

constexpr uint32_t StreamId(int index) { return DEMUXER_STREAM_ID_MARK | static_cast<uint32_t>(index); }

// A StreamInfo or DemuxerStreamEntry code as its four characters in reading order.
inline std::string Fourcc(uint32_t code) { return std::string(reinterpret_cast<const char*>(&code), 4); }

// Open descriptors that name files or directories (pipes and sockets of the test runner aside).
int FileDescriptors();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace qtest

#endif
