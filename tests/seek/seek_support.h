// SPDX-License-Identifier: LGPL-2.1-or-later
// What the seek suites ask of libavformat directly, beside the plug-in.
#ifndef QUOBIX_TESTS_SEEK_SUPPORT_H
#define QUOBIX_TESTS_SEEK_SUPPORT_H

#include <cstdint>
#include <string>

// The dts (ms) of the first packet of stream that libavformat reads after a backward seek of
// that stream to target_ms, in a context of its own: the packet the plug-in's ten-second window
// is measured from. -1 when the file cannot be opened or no such packet comes.
int64_t FirstPacketAfterBackwardSeek(const std::string& path, int stream, int64_t target_ms);

#endif
