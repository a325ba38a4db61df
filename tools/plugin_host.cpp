// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin_host.h"

#include "wide.h"

#include <dlfcn.h>

namespace dump {

bool Plugin::load(const std::string& path, std::string* error) {
    // RTLD_LOCAL: the plug-in's own symbols must not satisfy anyone else's lookups.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        *error = "cannot load the plug-in: " + std::string(why ? why : path);
        return false;
    }
    auto fill = reinterpret_cast<ExportDemuxerAPIs_fn>(dlsym(lib, "ExportDemuxerAPIs"));
    if (!fill) {
        *error = path + " is not a subtitle source plug-in: it exports no ExportDemuxerAPIs";
        dlclose(lib);
        return false;
    }
    api_ = DemuxerApiTable{};
    fill(&api_);
    // Optional: a plug-in without it is still driven through its table.
    list_ = reinterpret_cast<ListDemuxerStreams_fn>(dlsym(lib, "ListDemuxerStreams"));
    const DemuxerApiTable& t = api_;
    if (!t.demuxer_create_api || !t.demuxer_add_select_stream_api || !t.demuxer_start_api ||
        !t.demuxer_detect_next_sample_api || !t.demuxer_get_sample_api_for_mpdec ||
        !t.demuxer_seek_api || !t.getstreaminfo_api || !t.demuxer_destroy_api) {
        *error = path + ": ExportDemuxerAPIs left operations of the table empty";
        return false;
    }
    return true;
}

bool Plugin::list_streams(const std::string& path, const std::string& charset,
                          std::vector<DemuxerStreamEntry>* out) const {
    std::wstring wide, wide_charset;
    if (!list_ || !utf8_to_wide(path, &wide) || !utf8_to_wide(charset, &wide_charset)) return false;
    tag_DecoderParamSetting param{};
    param.charenc = wide_charset.empty() ? nullptr : wide_charset.c_str();
    // Each call opens the source and reads the first seconds of its video streams: room for
    // what a source usually lists, so one call is enough, and another only when it was not.
    constexpr size_t kUsualEntries = 32;
    out->assign(kUsualEntries, DemuxerStreamEntry{});
    for (;;) {
        const int32_t count = list_(DEMUXER_STREAM_LIST_VERSION, wide.c_str(), &param, out->data(),
                                    static_cast<int32_t>(out->size()));
        if (count < 0) return false;
        if (static_cast<size_t>(count) <= out->size()) {
            out->resize(static_cast<size_t>(count));
            return true;
        }
        out->assign(static_cast<size_t>(count), DemuxerStreamEntry{});
    }
}

Instance::~Instance() {
    if (handle_) api_.demuxer_destroy_api(handle_);
}

bool Instance::open(const std::string& path, const std::string& charset, int stream_index,
                    std::string* error) {
    std::wstring wide_path, wide_charset;
    if (!utf8_to_wide(path, &wide_path)) {
        *error = "the path " + sanitize_utf8(path) + " is not valid UTF-8";
        return false;
    }
    // The plug-in keeps paths in fields of 1024 wchar_t, terminator included.
    if (wide_path.size() >= 1024) {
        *error = "the path " + path + " is too long for the plug-in (1023 characters at most)";
        return false;
    }
    if (!utf8_to_wide(charset, &wide_charset)) {
        *error = "the character set name is not valid UTF-8";
        return false;
    }
    tag_DecoderParamSetting param{};
    param.charenc = wide_charset.empty() ? nullptr : wide_charset.c_str();

    handle_ = api_.demuxer_create_api(wide_path.c_str(), &param);
    if (!handle_) {
        *error = "the plug-in could not create an instance for " + path;
        return false;
    }
    stream_id_ = kStreamIdMark | static_cast<uint32_t>(stream_index);
    if (api_.demuxer_add_select_stream_api(handle_, stream_id_, 0) != 1) {
        *error = "the plug-in refused to select stream " + std::to_string(stream_index);
        return false;
    }
    if (api_.demuxer_start_api(handle_) != 1) {
        *error = "the plug-in could not start stream " + std::to_string(stream_index) + " of " +
                 path + " (--log shows its reasons)";
        return false;
    }
    return true;
}

Next Instance::classify_failure() const {
    // Delivery refuses only once the end of the stream has been reached (or before any sample
    // exists, which a started instance rules out).
    return current() ? Next::Undecodable : Next::End;
}

Next Instance::next() {
    uint32_t size = 0;
    const int32_t r = api_.demuxer_detect_next_sample_api(handle_, nullptr, &size);
    if (r == 1) return Next::Sample;
    if (r == 0) return Next::Empty;
    return classify_failure();
}

Next Instance::seek(int64_t target_ticks) {
    const int64_t r = api_.demuxer_seek_api(handle_, target_ticks, 0, 0);
    if (r != -1) return Next::Sample;
    // The seek's own detection failed; the delivery then still hands out the sample from
    // before the seek unless the end was reached, so the caller must not show it.
    return classify_failure();
}

const MEDIA_FRAME* Instance::current() const {
    MEDIA_FRAME* frame = nullptr;
    if (api_.demuxer_get_sample_api_for_mpdec(handle_, &frame, stream_id_) != 1) return nullptr;
    return frame;
}

const StreamInfo* Instance::stream_info() const { return api_.getstreaminfo_api(handle_, 0); }

}  // namespace dump
