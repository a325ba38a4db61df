// SPDX-License-Identifier: LGPL-2.1-or-later
// Every av_seek_frame call made in this process while a SeekSpy lives.
#ifndef QUOBIX_TESTS_SEEK_SPY_H
#define QUOBIX_TESTS_SEEK_SPY_H

#include <cstdint>
#include <vector>

struct SeekCall {
    int stream_index;
    int64_t timestamp;
    int flags;
    int default_stream;  // the stream FFmpeg seeks by when stream_index is -1
    int discard;         // that stream's discard level during the call
};

class SeekSpy {
public:
    SeekSpy();
    ~SeekSpy();
    SeekSpy(const SeekSpy&) = delete;
    SeekSpy& operator=(const SeekSpy&) = delete;
    const std::vector<SeekCall>& calls() const;
    void clear();
    bool seeked_stream(int stream_index) const;
};

#endif
