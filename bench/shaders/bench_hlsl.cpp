// HLSL generation: the eight lighting variants of each built-in graph, in
// trees per second, next to formatting the same output bytes line by line
// with snprintf into one buffer, the floor of any text generation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/shaders/SHD.h"

namespace {

// Times the generation of shader text against printing the same text with snprintf. One shared
// BenchHlslGraphs, built on first use, holds a tree set for each built-in graph, the text buffers
// that generate() fills again on each call, and the lines of one pass over the graphs.
// BM_Hlsl_Generate reruns generate() on the stored sets, BM_Hlsl_Snprintf prints the stored lines,
// and main pairs the two by their registered names.
struct BenchHlslGraphs {
    std::vector<SHD_st_ShaderTreeSet*> sets;
    SHD_st_TreeTexts* texts = nullptr;
    std::vector<std::string> lines;  // every line of every text of one pass over the graphs
    size_t bytes = 0;
    BenchHlslGraphs() {
        texts = SHD_fn_pstAllocTreeTexts();
        for (uint32_t n = 1; n <= SHD_k_BuiltinTreeCount; ++n) {
            SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
            SHD_fn_vAddRefShaderTreeSet(set);
            SHD_fn_bBuildBuiltinTree(n, &set->m_astTrees[0]);
            sets.push_back(set);
            // texts is shared by all the sets and filled again on each call, so this set's text
            // has to be split before the next generate().
            generate(set);
            for (uint32_t v = 0; v < SHD_k_VariantCount; ++v)
                for (const char* text : {texts->m_aszVs[v], texts->m_aszPs[v]}) split(text);
        }
    }
    ~BenchHlslGraphs() {
        for (SHD_st_ShaderTreeSet* set : sets) SHD_fn_vReleaseShaderTreeSet(set);
        SHD_fn_vFreeTreeTexts(texts);
    }
    bool generate(SHD_st_ShaderTreeSet* set) {
        GFX_st_DrawState draw{};
        draw.m_ucLightCount = 1;
        SHD_st_VertexInputList inputs;
        SHD_fn_vTreeVertexInputs(&draw, &inputs);
        uint32_t words[2] = {0, 0};
        return SHD_fn_bGenerateTreeVariants(&set->m_astTrees[0], texts, &inputs.m_ulCount, &draw, words);
    }
    void split(const char* text) {
        const char* start = text;
        for (const char* p = text; *p; ++p) {
            if (*p != '\n') continue;
            lines.emplace_back(start, p);
            start = p + 1;
        }
        // Text after the last newline still counts as a line, while a text that ends in a newline
        // adds nothing here. "a\n\nb" gives a, an empty line and b.
        if (*start) lines.emplace_back(start);
        bytes += std::strlen(text);
    }
};

BenchHlslGraphs& Graphs() {
    static BenchHlslGraphs graphs;
    return graphs;
}

void BM_Hlsl_Generate(benchmark::State& state) {
    BenchHlslGraphs& g = Graphs();
    for (auto _ : state) {
        for (SHD_st_ShaderTreeSet* set : g.sets) benchmark::DoNotOptimize(g.generate(set));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.sets.size()));
}

void BM_Hlsl_Snprintf(benchmark::State& state) {
    BenchHlslGraphs& g = Graphs();
    // bytes already counts the newlines in the texts. The extra byte per line covers a text whose
    // last line had none, and the final one holds snprintf's terminator: "a\nb" reserves 3 + 2 + 1
    // = 6 and uses 5.
    std::vector<char> buffer(g.bytes + g.lines.size() + 1);
    for (auto _ : state) {
        size_t used = 0;
        for (const std::string& line : g.lines)
            used += static_cast<size_t>(std::snprintf(buffer.data() + used, buffer.size() - used, "%s\n", line.c_str()));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(used);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.sets.size()));
}

BENCHMARK(BM_Hlsl_Generate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hlsl_Snprintf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"HLSL generation of the built-in graphs' eight variants against snprintf of "
                                     "the same lines",
                                     "BM_Hlsl_Generate", "BM_Hlsl_Snprintf"}});
}
