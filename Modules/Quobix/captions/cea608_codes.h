// SPDX-License-Identifier: LGPL-2.1-or-later
// CEA-608 byte pairs: the parity bit, the control codes' first bytes and the miscellaneous
// control codes, as the channel filter and the screen both read them.
#ifndef QUOBIX_CAPTIONS_CEA608_CODES_H
#define QUOBIX_CAPTIONS_CEA608_CODES_H

#include <cstdint>

namespace captions {

constexpr uint8_t kParityBit = 0x80;
// First bytes of control codes (preamble address, mid-row, miscellaneous, special and extended
// characters) are 0x10-0x1F, the second data channel's carrying the channel bit.
constexpr uint8_t kChannelBit = 0x08;
constexpr uint8_t kFirstControl = 0x10;
constexpr uint8_t kLastControl = 0x1F;
// Miscellaneous control codes of the first channel: 0x14 in field 1, 0x15 in field 2 (some
// encoders write 0x14 there too).
constexpr uint8_t kMiscField1 = 0x14;
constexpr uint8_t kMiscField2 = 0x15;

// The miscellaneous control codes, by second byte.
enum Cea608Misc : uint8_t {
    kResumeCaptionLoading = 0x20,
    kBackspace = 0x21,
    kDeleteToEndOfRow = 0x24,
    kRollUp2 = 0x25,
    kRollUp4 = 0x27,
    kResumeDirectCaptioning = 0x29,
    kTextRestart = 0x2A,
    kResumeTextDisplay = 0x2B,
    kEraseDisplayed = 0x2C,
    kCarriageReturn = 0x2D,
    kEraseNonDisplayed = 0x2E,
    kEndOfCaption = 0x2F,
};

}  // namespace captions

#endif
