// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix_ebustl_bench: the EBU-STL reader of the timed-text layer alone, on files of teletext
// subtitles our generator writes (two double-height boxed rows each, a third in italics).
// Google Benchmark; one iteration parses the whole file into cues, the code tables included
// once per process as in the plug-in.
//
//   quobix_ebustl_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include "ebustl.h"
#include "fixtures/broadcast.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ParseEbuStl(benchmark::State& state) {
    const std::string bytes = fixtures::EbuStlBytes(fixtures::StlCues(static_cast<int>(state.range(0))));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (auto _ : state) {
        EbuStlParse parsed = ParseEbuStl(data, bytes.size());
        benchmark::DoNotOptimize(parsed.cues.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["subtitles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseEbuStl)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
