// SPDX-License-Identifier: LGPL-2.1-or-later
// DTVCC packets from cc_data triplets, and the service blocks inside them.
#include "dtvcc_packets.h"

#include "cc_data.h"

namespace captions {

namespace {

constexpr uint8_t kPacketData = 2;
constexpr uint8_t kPacketStart = 3;
constexpr int kSequenceShift = 6;
constexpr int kSequences = 4;
constexpr uint8_t kSizeCodeMask = 0x3F;
constexpr int kServiceShift = 5;
constexpr uint8_t kBlockSizeMask = 0x1F;
constexpr int kExtendedService = 7;
constexpr uint8_t kExtendedServiceMask = 0x3F;

}  // namespace

void dtvcc_assembler_reset(DtvccAssembler& a) {
    a.size = a.expected = 0;
    a.sequence = -1;
}

DtvccStep dtvcc_push(DtvccAssembler& a, const uint8_t triplet[3], bool& lost) {
    lost = false;
    // Padding of the DTVCC channel is sent with cc_valid 0; it neither starts nor ends a packet.
    if (!(triplet[0] & kCcValid)) return DtvccStep::None;
    const uint8_t type = triplet[0] & kCcTypeMask;
    if (type == kPacketStart) {
        if (a.expected) {
            a.expected = 0;
            return DtvccStep::Cut;
        }
        const int sequence = triplet[1] >> kSequenceShift;
        lost = a.sequence >= 0 && sequence != (a.sequence + 1) % kSequences;
        a.sequence = sequence;
        const size_t code = triplet[1] & kSizeCodeMask;
        a.expected = code ? code * 2 : kDtvccMaxPacketBytes;
        a.bytes[0] = triplet[1];
        a.bytes[1] = triplet[2];
        a.size = 2;
    } else if (type == kPacketData && a.expected) {
        a.bytes[a.size++] = triplet[1];
        a.bytes[a.size++] = triplet[2];
    } else {
        return DtvccStep::None;
    }
    if (a.size < a.expected) return DtvccStep::None;
    a.expected = 0;
    return DtvccStep::Complete;
}

bool dtvcc_next_block(const uint8_t* packet, size_t size, size_t* at, DtvccBlock& block) {
    size_t i = *at;
    if (i >= size) return false;
    const uint8_t header = packet[i++];
    int service = header >> kServiceShift;
    const size_t block_size = header & kBlockSizeMask;
    if (service == 0) return false;  // the null block: the rest is padding
    if (service == kExtendedService) {
        if (i >= size) return false;
        service = packet[i++] & kExtendedServiceMask;
        // Numbers below 7 have a header of their own: this block belongs to no service.
        if (service < kExtendedService) service = 0;
    }
    if (block_size > size - i) return false;
    block = {service, packet + i, block_size};
    *at = i + block_size;
    return true;
}

}  // namespace captions
