// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix_cea708_bench: the CEA-708 decoder over an hour of caption data as a broadcast carries
// it at 30 pictures a second (two 608 slots and eighteen DTVCC slots a picture, most of them
// padding), a pop-on caption of two 32-column rows every 3 s and a paint-on service beside it.
// Google Benchmark; what it costs beside reading the video's packets, before the wiring.
//
//   quobix_cea708_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include "cea708_decoder.h"
#include "fixtures/cea708.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 30;
constexpr int kPictures = 3600 * kFps;
constexpr size_t kSlotsPerPicture = 20;

struct Hour {
    std::vector<uint8_t> bytes;    // every picture's triplets, back to back
    std::vector<size_t> first;     // the first triplet of each picture, and the end
};

const Hour& hour() {
    static const Hour h = [] {
        fixtures::CaptionScript s(kPictures);
        fixtures::Dtvcc dtvcc;
        fixtures::Cea708WindowDefinition hidden, shown;
        shown.visible = true;
        for (int p = 10, i = 0; p + 90 < kPictures; p += 90, ++i) {
            const int window = i % 2;
            std::string row = "CAPTION NUMBER " + std::to_string(i);
            row.resize(32, '.');
            fixtures::Cea708Commands load;
            load.define_window(window, hidden).clear_windows(1 << window).pen_location(0, 0).text(row).carriage_return().text(row);
            int next = fixtures::PutDtvcc(s, p, dtvcc.packets({{1, load}, {2, fixtures::Cea708Commands().define_window(0, shown)}}), 10);
            next = fixtures::PutDtvcc(s, next + 30, dtvcc.packets(1, fixtures::Cea708Commands().toggle_windows(0x03)), 10);
            for (int c = 0; c < 8; ++c)
                next = fixtures::PutDtvcc(s, next + 1, dtvcc.packets(2, fixtures::Cea708Commands().text("ab")), 10);
            fixtures::PutDtvcc(s, next + 1, dtvcc.packets(2, fixtures::Cea708Commands().form_feed()), 10);
        }
        Hour out;
        for (const auto& picture : s.per_picture) {
            out.first.push_back(out.bytes.size() / 3);
            out.bytes.insert(out.bytes.end(), {fixtures::kCcField1, 0x80, 0x80, fixtures::kCcField2, 0x80, 0x80});
            for (const fixtures::CcTriplet& t : picture) out.bytes.insert(out.bytes.end(), {t.header, t.byte1, t.byte2});
            for (size_t n = picture.size() + 2; n < kSlotsPerPicture; ++n) out.bytes.insert(out.bytes.end(), {0xFA, 0x00, 0x00});
        }
        out.first.push_back(out.bytes.size() / 3);
        return out;
    }();
    return h;
}

void BM_Cea708Hour(benchmark::State& state) {
    const Hour& h = hour();
    captions::Cea708Decoder decoder(static_cast<int>(state.range(0)), kFps);
    captions::CaptionChange change;
    int64_t changes = 0;
    for (auto _ : state) {
        decoder.reset();
        for (int p = 0; p < kPictures; ++p) {
            const size_t at = h.first[static_cast<size_t>(p)];
            decoder.feed(h.bytes.data() + at * 3, h.first[static_cast<size_t>(p) + 1] - at, p);
            while (decoder.next_change(change)) ++changes;
        }
    }
    state.counters["changes/hour"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_Cea708Hour)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
