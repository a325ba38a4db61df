// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in's side: loaded with dlopen and driven through its table only, as a host does.
#include "sides.h"

#include "Host/Velk_Log/VelkLogHost.h"
#include "HostApi/DemuxerApi.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace bench {
namespace plugin {
namespace {

// One table serves every workload here and is zeroed until load() fills it, so load() must run
// first: calling an unfilled entry would be a call through a null pointer.
DemuxerApiTable& table() {
    static DemuxerApiTable t{};
    return t;
}

// Expects a real, non-negative index: -1 turns into all one bits, which would swamp the mark.
constexpr uint32_t stream_id(int index) { return DEMUXER_STREAM_ID_MARK | static_cast<uint32_t>(index); }

// One started instance, destroyed with this object.
class Instance {
public:
    Instance(const std::string& path, int sub_index) : id_(stream_id(sub_index)) {
        const DemuxerApiTable& api = table();
        const std::wstring wide = widen(path);
        handle_ = api.demuxer_create_api(wide.c_str(), nullptr);
        if (!handle_) throw std::runtime_error("demuxer_create_api failed for " + path);
        // The stream is selected before the start, and both calls must return 1. A constructor
        // that throws never reaches its destructor, so the handle is destroyed here or it would
        // leak.
        if (api.demuxer_add_select_stream_api(handle_, id_, 0) != 1 || api.demuxer_start_api(handle_) != 1) {
            api.demuxer_destroy_api(handle_);
            throw std::runtime_error("demuxer_start_api failed for " + path);
        }
    }
    ~Instance() { table().demuxer_destroy_api(handle_); }
    // Not copyable, because two owners would destroy the same handle twice.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    DemuxHandle handle() const { return handle_; }
    // The current sample by pointer, or null when the plug-in refuses.
    MEDIA_FRAME* fetch() const {
        // Only a return of 1 counts as success. Callers digest the frame before their next call
        // into the plug-in, so none relies on the pointer outliving that call.
        MEDIA_FRAME* frame = nullptr;
        return table().demuxer_get_sample_api_for_mpdec(handle_, &frame, id_) == 1 ? frame : nullptr;
    }
    // 1 new sample, 0 an empty picture event, -1 the end.
    int detect() const {
        uint32_t size = 0;
        return table().demuxer_detect_next_sample_api(handle_, nullptr, &size);
    }

private:
    DemuxHandle handle_ = nullptr;
    uint32_t id_;
};

void add_text(Digest& digest, const MEDIA_FRAME& frame) {
    digest.add(frame.timestamp);
    digest.add(frame.duration);
    digest.add(frame.text, static_cast<size_t>(frame.text_size));
}

void add_frame(Digest& digest, const MEDIA_FRAME& frame, bool deep) {
    // The sample's own kind picks the digest, not the workload that asked for it; deep has no
    // effect on a text sample.
    if (frame.kind != kSampleKindPicture) {
        add_text(digest, frame);
        return;
    }
    digest.add(frame.timestamp);
    digest.add(frame.duration);
    const PictureView view = {frame.width, frame.height,
                              {frame.data[0], frame.data[1], frame.data[2], frame.data[3]},
                              {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[0]}};
    add_picture(digest, view, deep);
}

Outcome samples(const std::string& path, int sub_index, bool deep) {
    Outcome out;
    Instance inst(path, sub_index);
    Digest digest;
    // The first sample is there once the instance has started, so it is fetched before the clock.
    // It enters the digest but not the item count: a stream of 5 samples gives 4 items.
    if (MEDIA_FRAME* first = inst.fetch()) add_frame(digest, *first, deep);

    const double t0 = now_seconds();
    for (;;) {
        const int r = inst.detect();
        if (r < 0) break;
        // Skipped without a fetch, a digest entry or an item, so only events that show something
        // are compared.
        if (r == 0) continue; // an event that clears the screen
        MEDIA_FRAME* frame = inst.fetch();
        if (!frame) break;
        add_frame(digest, *frame, deep);
        ++out.items;
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

} // namespace

void load() {
    const char* path = std::getenv("QUOBIX_PLUGIN");
    // A variable set to the empty string counts as unset.
    if (!path || !*path) path = QUOBIX_PLUGIN_PATH;
    // The handle is never closed, which keeps the table's function pointers valid for the rest of
    // the process. RTLD_NOW resolves the symbols here, so none is bound lazily inside a measured
    // loop.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    auto fill = reinterpret_cast<ExportDemuxerAPIs_fn>(dlsym(lib, "ExportDemuxerAPIs"));
    if (!fill) throw std::runtime_error("the plug-in exports no ExportDemuxerAPIs");
    fill(&table());
    // A host that reads no log line silences the library, which then formats none.
    VelkLogSetQuiet(1);
}

Outcome text_samples(const std::string& path, int sub_index) { return samples(path, sub_index, false); }

Outcome picture_samples(const std::string& path, int sub_index, bool deep) {
    return samples(path, sub_index, deep);
}

Outcome seeks(const std::string& path, int sub_index, const std::vector<int64_t>& targets) {
    Outcome out;
    Instance inst(path, sub_index);
    Digest digest;
    const DemuxerApiTable& api = table();
    const double t0 = now_seconds();
    for (int64_t target : targets) {
        const int64_t landed = api.demuxer_seek_api(inst.handle(), target, 0, 0);
        // The landing time is digested even when negative, so a failed seek still shows in the
        // comparison. It also counts as an item, which keeps items equal to the number of targets.
        digest.add(landed);
        if (landed >= 0) {
            if (MEDIA_FRAME* frame = inst.fetch()) add_text(digest, *frame);
        }
        ++out.items;
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

Outcome starts(const std::string& path, int sub_index, int repeats) {
    Outcome out;
    Digest digest;
    const double t0 = now_seconds();
    for (int i = 0; i < repeats; ++i) {
        // The instance lives for one pass of the loop, so its destruction falls inside the
        // measured time too.
        Instance inst(path, sub_index);
        if (MEDIA_FRAME* first = inst.fetch()) add_text(digest, *first);
        ++out.items;
    }
    out.seconds = now_seconds() - t0;
    out.digest = digest.value();
    return out;
}

} // namespace plugin
} // namespace bench
