// SPDX-License-Identifier: LGPL-2.1-or-later
// The plug-in as a player sees it: a shared library with one entry point, and instances that
// are driven through the filled table only (create, select, start, detect/fetch, seek, destroy).
#ifndef QUOBIX_TOOLS_PLUGIN_HOST_H
#define QUOBIX_TOOLS_PLUGIN_HOST_H

#include "HostApi/DemuxerApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dump {

// A loaded plug-in and its table. The library stays mapped for the rest of the process:
// FFmpeg's libraries that it pulled in keep state of their own, and nothing is gained by
// unmapping it just before exit.
class Plugin {
public:
    // Loads the library at path and fills the table. On failure returns false with *error set
    // to one line saying why (dlopen's message, or the missing entry point).
    bool load(const std::string& path, std::string* error);
    const DemuxerApiTable& api() const { return api_; }

    // What the plug-in serves for path (UTF-8), with the user's character set (empty: none),
    // through its ListDemuxerStreams. False when the plug-in has no such call or refuses the
    // source.
    bool list_streams(const std::string& path, const std::string& charset, std::vector<DemuxerStreamEntry>* out) const;

private:
    DemuxerApiTable api_{};
    ListDemuxerStreams_fn list_ = nullptr;
};

// The outcome of asking an instance for its next sample.
enum class Next {
    Sample,        // a new current sample is ready to fetch
    Empty,         // a picture event with nothing to show: no sample
    Undecodable,   // the decoder refused a packet; reading goes on with the next one
    End            // end of stream
};

// One plug-in instance on one subtitle stream of one source; destroyed with this object.
class Instance {
public:
    explicit Instance(const Plugin& plugin) : api_(plugin.api()) {}
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Creates the instance for path (UTF-8) with the user's character set (empty: none),
    // selects stream_index and starts it, which primes the first sample. False with *error
    // set when the plug-in refuses any step.
    bool open(const std::string& path, const std::string& charset, int stream_index,
              std::string* error);

    // Detects the next sample. The plug-in answers -1 both at the end and when a packet does
    // not decode; the two are told apart by the delivery, which refuses only at the end.
    Next next();

    // Seeks to target_ticks. Returns Sample when a sample at the new position is ready (fetch
    // it without another detection), End when nothing follows, Undecodable or Empty when the
    // first event there gave no sample (reading goes on with next()).
    Next seek(int64_t target_ticks);

    // The instance's current sample, valid until the next next(), seek() or destruction; null
    // when the plug-in refuses delivery.
    const MEDIA_FRAME* current() const;

    // The stream description the plug-in announced at start.
    const StreamInfo* stream_info() const;

private:
    Next classify_failure() const;

    const DemuxerApiTable& api_;
    DemuxHandle handle_ = nullptr;
    uint32_t stream_id_ = 0;
};

// The stream id a host passes for stream index i: bit 15 set, bit 14 clear, index below.
constexpr uint32_t kStreamIdMark = DEMUXER_STREAM_ID_MARK;
constexpr int kMaxStreamIndex = DEMUXER_STREAM_INDEX_BITS;

}  // namespace dump

#endif
