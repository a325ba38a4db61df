// SPDX-License-Identifier: LGPL-2.1-or-later
// Which caption services a stream's cc_data carries: the four 608 channels (a channel counts
// once the channel filter passes a pair of it, after its caption-mode command) and the standard
// 708 services 1-6 (a service block of theirs in a DTVCC packet). Start probes the service it
// is asked for with it, and the listing of a source every service at once.
#ifndef QUOBIX_CAPTIONS_CAPTION_SURVEY_H
#define QUOBIX_CAPTIONS_CAPTION_SURVEY_H

#include "cc_channel_filter.h"
#include "dtvcc_packets.h"

#include <cstddef>
#include <cstdint>

namespace captions {

// The services of a video stream in the order of their stream indexes: CC1-CC4, then the 708
// services 1-6.
enum class CaptionService : uint8_t { Cc1, Cc2, Cc3, Cc4, Dtvcc1, Dtvcc2, Dtvcc3, Dtvcc4, Dtvcc5, Dtvcc6 };
constexpr int kCaptionServices = 10;
constexpr int kChannels608 = 4;

inline bool is_708(CaptionService s) { return s >= CaptionService::Dtvcc1; }
// The 608 channel of CC1-CC4.
inline CcChannel channel_of(CaptionService s) { return static_cast<CcChannel>(s); }
// The 708 service number (1-6) of Dtvcc1-Dtvcc6.
inline int dtvcc_service_of(CaptionService s) { return static_cast<int>(s) - static_cast<int>(CaptionService::Dtvcc1) + 1; }

// Zero-filled, then caption_survey_reset: nothing found yet.
struct CaptionSurvey {
    Cc608Filter channels[kChannels608];
    DtvccAssembler dtvcc;
    uint32_t found;  // bit (1 << service) for each service found
};

void caption_survey_reset(CaptionSurvey& s);

// Takes one picture's triplets (count of them); returns s.found afterwards.
uint32_t caption_survey_feed(CaptionSurvey& s, const uint8_t* triplets, size_t count);

}  // namespace captions

#endif
