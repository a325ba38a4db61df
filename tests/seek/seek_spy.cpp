// SPDX-License-Identifier: LGPL-2.1-or-later
#include "seek_spy.h"

#include <dlfcn.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// Records the process's av_seek_frame calls while a SeekSpy lives, then forwards them to the next
// definition. The spy's constructor allocates the shared list and its destructor frees it; while
// the pointer is null, calls pass through unrecorded. There is a single list, so the lifetimes of
// two spies must not overlap.
std::vector<SeekCall>* g_calls = nullptr;
using SeekFn = int (*)(AVFormatContext*, int, int64_t, int);
} // namespace

// Found before libavformat's definition by every library that binds the name, the plug-in too.
extern "C" __attribute__((visibility("default"))) int av_seek_frame(AVFormatContext* s,
                                                                    int stream_index,
                                                                    int64_t timestamp,
                                                                    int flags) {
    // RTLD_NEXT searches past this definition; a plain call by name would recurse into it.
    static const auto real = reinterpret_cast<SeekFn>(dlsym(RTLD_NEXT, "av_seek_frame"));
    if (g_calls) {
        const int by = stream_index >= 0 ? stream_index : av_find_default_stream_index(s);
        // Stored before the real call, so discard is the level in force as the seek begins.
        g_calls->push_back({stream_index, timestamp, flags, by, s->streams[by]->discard});
    }
    return real(s, stream_index, timestamp, flags);
}

SeekSpy::SeekSpy() { g_calls = new std::vector<SeekCall>(); }
SeekSpy::~SeekSpy() {
    delete g_calls;
    g_calls = nullptr;
}
const std::vector<SeekCall>& SeekSpy::calls() const { return *g_calls; }
void SeekSpy::clear() { g_calls->clear(); }
bool SeekSpy::seeked_stream(int stream_index) const {
    for (const SeekCall& c : *g_calls) {
        if (c.stream_index == stream_index) return true;
    }
    return false;
}
