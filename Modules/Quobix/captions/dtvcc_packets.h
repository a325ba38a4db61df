// SPDX-License-Identifier: LGPL-2.1-or-later
// The DTVCC transport of CEA-708 captions inside cc_data: a packet begins with a triplet of
// cc_type 3 (its first byte holds a 2-bit sequence number and the packet size code) and goes
// on in triplets of cc_type 2; a packet holds service blocks, each a header (3-bit service
// number, 5-bit size; service 7 announces an extended number in the next byte) and its bytes.
#ifndef QUOBIX_CAPTIONS_DTVCC_PACKETS_H
#define QUOBIX_CAPTIONS_DTVCC_PACKETS_H

#include <cstddef>
#include <cstdint>

namespace captions {

constexpr size_t kDtvccMaxPacketBytes = 128;  // size code 0

// A packet being gathered. Zero-filled, then dtvcc_assembler_reset: waiting for a packet start.
struct DtvccAssembler {
    uint8_t bytes[kDtvccMaxPacketBytes];  // the packet so far, its header byte first
    size_t size;
    size_t expected;  // the packet's size from its header; 0 when no packet is open
    int sequence;     // the last packet's sequence number, -1 before the first
};

void dtvcc_assembler_reset(DtvccAssembler& a);

// What one triplet did to the assembler.
enum class DtvccStep {
    None,       // nothing to decode yet (or the triplet is no DTVCC data)
    Complete,   // bytes[0..size) is a whole packet
    Cut,        // a packet start came before the open packet was whole: bytes[0..size) holds
                // its beginning (take its whole blocks), and the triplet began the next packet
};

// Takes one cc_data triplet. lost is set when the packet it starts does not follow the last
// one's sequence number: packets between them were lost. On Cut, call again with the same
// triplet after decoding the beginning.
DtvccStep dtvcc_push(DtvccAssembler& a, const uint8_t triplet[3], bool& lost);

// One service block of a packet.
struct DtvccBlock {
    int service;  // 1-6 standard, 7-63 extended
    const uint8_t* data;
    size_t size;
};

// Walks the service blocks of packet (header byte first, size bytes): from *at (start at 1),
// the next whole block into block and *at past it. False at the packet's end: the null block,
// padding, or a block cut short.
bool dtvcc_next_block(const uint8_t* packet, size_t size, size_t* at, DtvccBlock& block);

}  // namespace captions

#endif
