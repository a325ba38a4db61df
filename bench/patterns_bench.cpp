// SPDX-License-Identifier: LGPL-2.1-or-later
// quobix_patterns_bench: the exported Findrulestr, loaded with dlopen as a caller outside the
// plug-in loads it, against the std::regex loop it ran before (kept here only to compare), on a
// megabyte of subtitle text with the patterns callers cut out of it: markup tags, ASS override
// blocks, the "\N" line break and a word list. Google Benchmark; compile time included, as
// every call compiles its pattern.
//
//   quobix_patterns_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include "support/std_patterns.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Positions = std::vector<std::string::const_iterator>;
using FindrulestrFn = Positions (*)(std::string&, const char*);

constexpr const char* kFindrulestr = "_Z11FindrulestrRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPKc";

FindrulestrFn plugin_findrulestr() {
    static const FindrulestrFn fn = [] {
        const char* path = std::getenv("QUOBIX_PLUGIN");
        void* lib = dlopen(path ? path : QUOBIX_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        void* sym = lib ? dlsym(lib, kFindrulestr) : nullptr;
        if (!sym) {
            std::fprintf(stderr, "cannot load Findrulestr: %s\n", dlerror());
            std::exit(1);
        }
        return reinterpret_cast<FindrulestrFn>(sym);
    }();
    return fn;
}

std::string& subtitle_text() {
    static std::string text = [] {
        const char* lines[] = {
            "Dialogue: {\\i1}Hello there,{\\i0} <i>General</i> Kenobi!\\NYou are a bold one.\n",
            "<font color=\"#ffff00\">[MUSIC PLAYING]</font>\\NWe'll meet again, don't know where.\n",
            "{\\an8}Just plain words for the subtitle line,\\N{\\b1}nothing{\\b0} fancy here.\n",
            "I have a bad feeling about this. <b>Run!</b>\n",
        };
        std::string t;
        for (int i = 0; t.size() < (1u << 20); ++i) t += lines[i % 4];
        return t;
    }();
    return text;
}

const char* const kPatterns[] = {
    "<[^>]*>",
    "\\{[^}]*\\}",
    "\\\\N",
    "\\b(?:kenobi|general|music|feeling|fancy|plain|bold|meet)\\b",
};
const char* const kNames[] = {"tags", "override_blocks", "line_breaks", "word_list"};

template <bool kPlugin>
void run(benchmark::State& state) {
    std::string& text = subtitle_text();
    const char* pattern = kPatterns[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        if constexpr (kPlugin) {
            Positions positions = plugin_findrulestr()(text, pattern);
            found = positions.size();
            benchmark::DoNotOptimize(positions.data());
        } else {
            // What Findrulestr ran until the engine changed.
            std::vector<long> offsets = qtest::StdRegexOffsets(text, pattern);
            found = offsets.size();
            benchmark::DoNotOptimize(offsets.data());
        }
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["matches"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Findrulestr(benchmark::State& state) { run<true>(state); }
void BM_StdRegexLoop(benchmark::State& state) { run<false>(state); }

BENCHMARK(BM_Findrulestr)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRegexLoop)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
