// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the caption services of a stream.
#include "caption_survey.h"

#include "cc_data.h"

#include <cstring>

namespace captions {

namespace {

uint32_t bit(CaptionService s) { return 1u << static_cast<int>(s); }

// The services of every block of the packet the assembler holds.
void note_blocks(CaptionSurvey& s) {
    size_t at = 1;
    DtvccBlock block;
    while (dtvcc_next_block(s.dtvcc.bytes, s.dtvcc.size, &at, block)) {
        if (block.service >= 1 && block.service <= 6) {
            s.found |= bit(static_cast<CaptionService>(static_cast<int>(CaptionService::Dtvcc1) + block.service - 1));
        }
    }
}

void survey_608(CaptionSurvey& s, const uint8_t* triplets, size_t count) {
    uint8_t kept[kMaxPictureTriplets * kTripletBytes];
    for (int c = 0; c < kChannels608; ++c) {
        const auto service = static_cast<CaptionService>(c);
        // The filter's state must follow every picture, found or not: a channel is found by the
        // pairs after its caption-mode command.
        for (size_t from = 0; from < count; from += kMaxPictureTriplets) {
            const size_t n = count - from < kMaxPictureTriplets ? count - from : kMaxPictureTriplets;
            if (cc608_filter_channel(s.channels[c], channel_of(service), triplets + from * kTripletBytes, n, kept) > 0) {
                s.found |= bit(service);
            }
        }
    }
}

void survey_708(CaptionSurvey& s, const uint8_t* triplets, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = triplets + i * kTripletBytes;
        bool lost = false;
        DtvccStep step = dtvcc_push(s.dtvcc, t, lost);
        if (step == DtvccStep::Cut) {
            note_blocks(s);
            step = dtvcc_push(s.dtvcc, t, lost);
        }
        if (step == DtvccStep::Complete) note_blocks(s);
    }
}

}  // namespace

void caption_survey_reset(CaptionSurvey& s) {
    std::memset(&s, 0, sizeof s);
    dtvcc_assembler_reset(s.dtvcc);
}

uint32_t caption_survey_feed(CaptionSurvey& s, const uint8_t* triplets, size_t count) {
    survey_608(s, triplets, count);
    survey_708(s, triplets, count);
    return s.found;
}

}  // namespace captions
