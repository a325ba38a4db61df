// SPDX-License-Identifier: LGPL-2.1-or-later
// The stream indexes a host selects (the low 14 bits of a stream id). Below the source's stream
// count an index is the container's own stream (for a video stream: its captions, CC1). The
// other caption services of the video streams follow the container's streams, nine per video
// stream in the order the video streams stand in the source:
//
//   index = nb_streams + 9 * k + (service - 1)   for the k-th video stream (k = 0, 1, ...)
//
// service 1-3: CC2, CC3, CC4; 4-9: CEA-708 services 1-6. The numbering counts every video
// stream, whatever it carries, so it is known from the container's stream list alone; a service
// whose index would pass the 14-bit field has no index.
#ifndef QUOBIX_STREAM_IDS_H
#define QUOBIX_STREAM_IDS_H

#include <cstdint>

struct AVFormatContext;

// Service 0 is the stream itself; for video, its CC1.
constexpr int32_t kOwnStream = 0;
constexpr int32_t kServicesAfterStreams = 9;
constexpr int32_t kCaptionServicesPerVideo = kServicesAfterStreams + 1;
// Services 1-3 are CC2-CC4, 4-9 the CEA-708 services 1-6.
constexpr int32_t kFirstDtvccService = 4;

// The four-character code a caption service is announced and listed with: "c608" for CC1-CC4,
// "c708" for the CEA-708 services (four bytes, no terminator needed).
inline const char* caption_service_fourcc(int32_t service) { return service >= kFirstDtvccService ? "c708" : "c608"; }

// A selectable stream: the container's stream that is read, and which of its services.
struct StreamSelection {
    int32_t stream;
    int32_t service; // kOwnStream, or 1-9 as above
};

// The selection an index names in fmt (null: a cue list, a stream of one): false when it names
// none (negative, or past the services of the last video stream).
bool resolve_stream_index(const AVFormatContext* fmt, int32_t index, StreamSelection* out);

// The index of a selection of fmt, or -1 when it has none (a service of a stream that is no
// video stream, or an index past the 14-bit field).
int32_t stream_index_of(const AVFormatContext* fmt, StreamSelection selection);

#endif
