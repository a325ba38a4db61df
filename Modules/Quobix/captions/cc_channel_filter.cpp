// SPDX-License-Identifier: LGPL-2.1-or-later
// The caption channel filter in front of FFmpeg's 608 decoder.
#include "cc_channel_filter.h"

#include "cc_data.h"
#include "cea608_codes.h"

#include <cstring>

namespace captions {

namespace {

// XDS packets, field 2 only: start, continue and end codes.
constexpr uint8_t kFirstXds = 0x01;
constexpr uint8_t kLastXds = 0x0F;

bool is_caption_mode_command(uint8_t second) {
    return second == kResumeCaptionLoading || (second >= kRollUp2 && second <= kRollUp4) ||
           second == kResumeDirectCaptioning;
}

// Whether first (parity stripped, channel bit cleared) is a miscellaneous code of the field (in
// field 1, 0x15 starts no caption mode here).
bool is_misc_code(uint8_t first, bool field2) {
    return first == kMiscField1 || (field2 && first == kMiscField2);
}

}  // namespace

size_t cc608_filter_channel(Cc608Filter& f, CcChannel channel, const uint8_t* in, size_t count, uint8_t* out) {
    const bool field2 = channel == CcChannel::Cc3 || channel == CcChannel::Cc4;
    const uint8_t field = field2 ? 1 : 0;
    const uint8_t chosen = (channel == CcChannel::Cc2 || channel == CcChannel::Cc4) ? 1 : 0;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = in + i * kTripletBytes;
        if (!(t[0] & kCcValid) || (t[0] & kCcTypeMask) != field) continue;
        const uint8_t first = t[1] & ~kParityBit;
        const uint8_t second = t[2] & ~kParityBit;
        if (first == 0 && second == 0) continue;  // padding
        // A first byte with broken parity is no control code (the decoder shows it as a
        // block): it goes to the current channel like a character.
        const bool control = has_odd_parity(t[1]) && first >= kFirstControl && first <= kLastControl;
        if (control) {
            f.channel = (first & kChannelBit) ? 1 : 0;
            if (f.channel == chosen && is_misc_code(first & ~kChannelBit, field2) && has_odd_parity(t[2])) {
                if (is_caption_mode_command(second)) f.caption_mode = true;
                if (!f.caption_mode && (second == kEraseNonDisplayed || second == kEndOfCaption)) {
                    f.caption_mode = true;
                    f.pop_on_implied = true;
                }
                if (second == kTextRestart || second == kResumeTextDisplay) f.caption_mode = false;
            }
        } else if (field2 && has_odd_parity(t[1]) && first >= kFirstXds && first <= kLastXds) {
            // XDS interrupts whichever service ran; it resumes with a caption-mode command.
            f.caption_mode = false;
            continue;
        }
        if (f.channel != chosen || !f.caption_mode) continue;
        uint8_t* o = out + kept * kTripletBytes;
        if (o != t) std::memmove(o, t, kTripletBytes);
        // Clearing the channel bit changes the number of ones: the parity bit flips with it.
        if (control && chosen == 1) o[1] ^= kChannelBit | kParityBit;
        if (field2) o[0] &= ~kCcTypeMask;
        ++kept;
    }
    return kept;
}

}  // namespace captions
