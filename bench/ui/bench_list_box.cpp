// A list box's sort of 10,000 items by their texts against std::sort of the
// same 10,000 texts as std::u16string with the same comparison (code unit by
// code unit, a prefix first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "ui/widgets/Widgets.h"

namespace {

// Both benchmarks start from the random strings that Texts makes once from a fixed seed. Each pass
// puts the unsorted order back while the timer is stopped, so the time covers the sort alone and
// no pass gets input that is already sorted.
constexpr size_t kItems = 10000;

// Texts of 4 to 20 letters and digits, some sharing long prefixes.
const std::vector<std::u16string>& Texts() {
    static const std::vector<std::u16string> texts = [] {
        std::mt19937 rng(84);
        std::vector<std::u16string> out;
        out.reserve(kItems);
        for (size_t i = 0; i < kItems; ++i) {
            // Every fourth text starts with the same six characters, so comparing two of these has
            // to read past the prefix.
            std::u16string text = (i % 4 == 0) ? u"level " : u"";
            // Gives 4 to 20 random characters; the prefix comes on top, for 26 at most.
            const size_t length = 4 + rng() % 17;
            // Offsets 0 to 74 run from '0' to 'z', which takes in the punctuation between the
            // digits and the letters.
            for (size_t c = 0; c < length; ++c) text += static_cast<char16_t>(u'0' + rng() % 75);
            out.push_back(text);
        }
        return out;
    }();
    return texts;
}

quarn::ListBox::Items Unsorted() {
    quarn::ListBox::Items items(kItems);
    const auto& texts = Texts();
    for (size_t i = 0; i < kItems; ++i) items[i].m_Text.assign(texts[i].begin(), texts[i].end());
    return items;
}

void BM_ListBoxSort_Ours(benchmark::State& state) {
    const quarn::ListBox::Items unsorted = Unsorted();
    quarn::ListBox list;
    for (auto _ : state) {
        state.PauseTiming();
        list.m_Items = unsorted;
        state.ResumeTiming();
        list.Sort(-1);
        benchmark::DoNotOptimize(list.m_Items.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}

void BM_ListBoxSort_StdSort(benchmark::State& state) {
    const std::vector<std::u16string>& unsorted = Texts();
    std::vector<std::u16string> texts;
    for (auto _ : state) {
        state.PauseTiming();
        texts = unsorted;
        state.ResumeTiming();
        // The default comparison of the strings goes by code unit value, with no locale involved.
        std::sort(texts.begin(), texts.end());
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}

BENCHMARK(BM_ListBoxSort_Ours);
BENCHMARK(BM_ListBoxSort_StdSort);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"list box sort of 10,000 texts (std::sort of std::u16string)", "BM_ListBoxSort_Ours",
         "BM_ListBoxSort_StdSort"},
    });
}
