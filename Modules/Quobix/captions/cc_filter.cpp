// SPDX-License-Identifier: LGPL-2.1-or-later
// The CC1 filter in front of FFmpeg's 608 decoder.
#include "cc_filter.h"

#include "cc_data.h"

#include <cstring>

namespace captions {

namespace {

constexpr uint8_t kCcValid = 0x04;
constexpr uint8_t kCcTypeMask = 0x03;
constexpr uint8_t kParityBit = 0x80;
constexpr uint8_t kChannelBit = 0x08;
// First bytes of control codes (preamble address, mid-row, miscellaneous, special and extended
// characters) are 0x10-0x1F, channel 2's carrying the channel bit.
constexpr uint8_t kFirstControl = 0x10;
constexpr uint8_t kLastControl = 0x1F;
// Miscellaneous control codes of CC1 in field 1. 0x15 is the form some encoders use for field 2
// (CC3); FFmpeg's decoder obeys it, but in field 1 it starts no caption mode here.
constexpr uint8_t kMiscCc1 = 0x14;
constexpr uint8_t kResumeCaptionLoading = 0x20;
constexpr uint8_t kRollUp2 = 0x25;
constexpr uint8_t kRollUp4 = 0x27;
constexpr uint8_t kResumeDirectCaptioning = 0x29;
constexpr uint8_t kTextRestart = 0x2A;
constexpr uint8_t kResumeTextDisplay = 0x2B;

bool is_caption_mode_command(uint8_t second) {
    return second == kResumeCaptionLoading || (second >= kRollUp2 && second <= kRollUp4) ||
           second == kResumeDirectCaptioning;
}

}  // namespace

size_t cc608_filter_cc1(Cc608Filter& f, const uint8_t* in, size_t count, uint8_t* out) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = in + i * kTripletBytes;
        if (!(t[0] & kCcValid) || (t[0] & kCcTypeMask) != 0) continue;
        const uint8_t first = t[1] & ~kParityBit;
        const uint8_t second = t[2] & ~kParityBit;
        if (first == 0 && second == 0) continue;  // padding
        // A first byte with broken parity is no control code (the decoder shows it as a
        // block): it goes to the current channel like a character.
        if (has_odd_parity(t[1]) && first >= kFirstControl && first <= kLastControl) {
            f.channel = (first & kChannelBit) ? 1 : 0;
            if (first == kMiscCc1 && has_odd_parity(t[2])) {
                if (is_caption_mode_command(second)) f.caption_mode = true;
                if (second == kTextRestart || second == kResumeTextDisplay) f.caption_mode = false;
            }
        }
        if (f.channel != 0 || !f.caption_mode) continue;
        if (out + kept * kTripletBytes != t) std::memmove(out + kept * kTripletBytes, t, kTripletBytes);
        ++kept;
    }
    return kept;
}

}  // namespace captions
