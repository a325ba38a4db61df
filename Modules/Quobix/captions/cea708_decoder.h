// SPDX-License-Identifier: LGPL-2.1-or-later
// A CEA-708 (DTVCC) caption decoder for one service: cc_data triplets in, the changes of what
// the service shows out. No FFmpeg and no instance record: the captions reader feeds it each
// picture's triplets in presentation order.
//
//   captions::Cea708Decoder d(1, ticks_per_second);
//   d.feed(triplets, count, picture_time);          // every picture's cc_data
//   captions::CaptionChange c;
//   while (d.next_change(c)) ...                    // c.text shows from c.time to the next change
//
// A change's text is what the visible windows show (cea708_service_text): window priority
// order, then anchor order, "\N" between rows, trailing spaces trimmed, italics as {\i1} and
// {\i0} (what a text sample carries for a SubRip cue's <i>). Empty text: nothing shows.
// Every change of that text is one change (paint-on style: a caption written a character a
// picture changes with every picture), at the time of the picture that carried it, or at the
// end of a DLY delay. Changes come out in time order; a text that did not change is no change.
#ifndef QUOBIX_CAPTIONS_CEA708_DECODER_H
#define QUOBIX_CAPTIONS_CEA708_DECODER_H

#include "cea708_service.h"
#include "dtvcc_packets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace captions {

struct CaptionChange {
    int64_t time = 0;
    std::string text;
};

// The decoder's state lives inside the object (some 50 KB: a reader keeps it in its own state,
// allocated once); only the change queue allocates, a text per change.
class Cea708Decoder {
public:
    // service: 1-6 standard, 7-63 extended (the others' blocks are parsed and skipped).
    // ticks_per_second: the unit of the times given to feed (100-ns ticks: 10,000,000; a
    // stream's time base num/den: den / num, near enough); only DLY, which counts tenths of a
    // second, reads it. Values below 1 are taken as 10,000,000.
    explicit Cea708Decoder(int service, int64_t ticks_per_second = 10000000);
    // Service 1 in 100-ns ticks, so that a reader's zero-initialized state can hold one.
    Cea708Decoder() : Cea708Decoder(1) {}

    // Follows another service from here on (a track change), as reset() leaves it.
    void select(int service, int64_t ticks_per_second);

    // Takes one picture's triplets (count of them, 3 bytes each, as cc_data holds them; those
    // of cc_type 0 and 1 and the invalid ones are skipped) carried at time, in presentation
    // order. count 0 only lets time pass (a delay may end).
    void feed(const uint8_t* triplets, size_t count, int64_t time);

    // The oldest change not yet taken, into out (its text swapped in). False when none waits.
    bool next_change(CaptionChange& out);

    // Back to a stream's start: nothing shown, no packet open, the waiting changes dropped.
    // For a seek or a stream change.
    void reset();

    int service() const { return service_number_; }
    // What the last change showed ("" for nothing).
    const std::string& shown() const { return shown_; }
    // Packets found missing from the sequence numbers since the start or reset.
    uint64_t lost_packets() const { return lost_packets_; }

private:
    void take_packet(int64_t time);
    void publish(int64_t time);

    int service_number_;
    DtvccAssembler assembler_;
    Cea708Service service_;
    uint64_t lost_packets_ = 0;
    std::string shown_;
    std::string composed_;
    std::vector<CaptionChange> changes_;
    size_t next_ = 0;  // the first change of changes_ not yet taken
};

}  // namespace captions

#endif
