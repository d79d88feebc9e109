// Measuring and wrapping a page of 2,000 characters into a 300-pixel box
// with the layout primitives over a loaded bitmap font, and formatting and
// measuring the same page as a rich text of 40 commands, against a plain
// loop doing the same breaking (at the last space or break character) over a
// flat table of advances.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/text/Texts.h"

namespace {

// Both layout benchmarks read the same generated font from memory through BytesArchive and then
// lay out the text of Page, which is made once from a fixed seed. The plain loop takes its
// advances from the same font, so all three measure equal character widths. Each pass works on a
// fresh copy of the page, because line breaks are written into the text. The line counter of each
// benchmark shows the result of its last pass, which lets the runs be compared by eye.
constexpr size_t kCharacters = 2000;
constexpr float kBoxWidth = 300.0f;

class BytesArchive : public quarn::ReadArchive {
public:
    explicit BytesArchive(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint8_t IsOpen() const override { return 1; }
    uint8_t Open() override { return 1; }
    void Close() override {}
    // A request beyond the end is cut to what is left: 16 bytes asked with 10 left copies 10, and
    // at the end it copies 0. The return value is the destination either way, so a short read
    // shows only in GetLastReadCount.
    void* Read(void* destination, uint32_t count) override {
        const size_t left = m_bytes.size() - m_at;
        m_last = static_cast<uint32_t>(count < left ? count : left);
        std::memcpy(destination, m_bytes.data() + m_at, m_last);
        m_at += m_last;
        return destination;
    }
    uint32_t GetLastReadCount() const override { return m_last; }

private:
    // Held by reference and not copied, so the vector must outlive the archive.
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    uint32_t m_last = 0;
};

// Printable ASCII with advances 5 to 14 by character.
uiwrite::FontFile BenchFont() {
    uiwrite::FontFile f = uiwrite::AsciiFont("bench", "page", 256, 128, 16, 9);
    // For example 'a', code 97, gets 5 + 7 = 12, and the space, code 32, gets 7.
    for (uiwrite::FontGlyph& g : f.glyphs) g.advance = static_cast<uint16_t>(5 + g.code % 10);
    return f;
}

const quarn::WString& Page() {
    static const quarn::WString page = [] {
        std::mt19937 rng(86);
        quarn::WString text;
        while (text.size() < kCharacters) {
            // Words have 2 to 10 letters, except that the last may be cut, as the inner loop also
            // stops at the page's length.
            const size_t word = 2 + rng() % 9;
            for (size_t i = 0; i < word && text.size() < kCharacters; ++i)
                text += static_cast<char16_t>(u'a' + rng() % 26);
            // About one separator in twelve is a comma, which stands alone with no space after it.
            // The test keeps the page at exactly 2,000 characters.
            if (text.size() < kCharacters) text += (rng() % 12 == 0) ? u',' : u' ';
        }
        return text;
    }();
    return page;
}

void BM_TextLayout(benchmark::State& state) {
    const std::vector<uint8_t> bytes = uiwrite::WriteFont(BenchFont());
    BytesArchive archive(bytes);
    quarn::BinaryReadSerializer in;
    in.m_pArchive = &archive;
    quarn::PixmapFont font;
    if (!font.ReadFontFile(in, nullptr)) {
        state.SkipWithError("the font does not read");
        return;
    }
    int32_t lines = 0;
    for (auto _ : state) {
        quarn::WString text = Page();  // the primitives write their breaks into a copy
        // Positions are 16-bit here, so the page must stay below 32,768 characters.
        const auto end = static_cast<int16_t>(text.size());
        int16_t lineStart = 0;
        lines = 0;
        while (lineStart < end) {
            quarn::text::WrapState wrap;
            // Goes in as the start of the line and comes back from WrapRun as the place where the
            // next one starts. The outer loop ends only because this moves forward each time.
            int16_t index = lineStart;
            quarn::text::WrapRun(text, wrap, font, 1.0f, 0.0f, kBoxWidth, true, lineStart, index, end);
            int16_t width = 0, count = 0;
            uint16_t extra = 0;
            quarn::text::MeasureRun(text, font, 1.0f, 0.0f, false, 300, width, count, extra, lineStart, lineStart,
                                    index);
            benchmark::DoNotOptimize(width);
            lineStart = index;
            ++lines;
        }
    }
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
}

// The page as a rich text of 40 commands: the font at its own height, then
// 20 string commands of 100 characters, 18 property commands between them;
// wrapped in the box.
void BM_RichTextLayout(benchmark::State& state) {
    const std::vector<uint8_t> bytes = uiwrite::WriteFont(BenchFont());
    BytesArchive archive(bytes);
    quarn::BinaryReadSerializer in;
    in.m_pArchive = &archive;
    quarn::PixmapFont font;
    if (!font.ReadFontFile(in, nullptr)) {
        state.SkipWithError("the font does not read");
        return;
    }
    quarn::FontFamily family;
    family.m_pFont = &font;
    quarn::RichText text;
    auto* richState = new quarn::RichTextState();
    richState->m_Rect = {0, static_cast<int16_t>(kBoxWidth), 0, 400};
    auto* first = new quarn::FontTextCommand();
    first->m_pFontFamily = &family;
    richState->AddCommand(first);
    auto* height = new quarn::FontHeightTextCommand();
    height->m_fHeight = font.GetNativeHeight();  // drawn at scale 1, as the plain loop measures
    richState->AddCommand(height);
    for (int run = 0; run < 20; ++run) {
        // Runs 0 and 1 follow each other with no property command. After that odd runs from 3 to
        // 19 set a colour and even runs from 2 to 18 switch bold, nine of each.
        if (run >= 2) {
            if (run % 2) {
                auto* colour = new quarn::ColorTextCommand();
                colour->m_Color = quarn::CommandColor{static_cast<uint8_t>(run * 10), 0, 0};
                richState->AddCommand(colour);
            } else {
                auto* bold = new quarn::BoldTextCommand();
                // True for runs 4, 8, 12 and 16 and false for the even runs between them, so each
                // bold command changes the value set by the one before.
                bold->m_bValue = run % 4 == 0;
                richState->AddCommand(bold);
            }
        }
        auto* string = new quarn::TextStringTextCommand();
        // The 20 lengths of 100 add up to the whole page; a page length that 20 does not divide
        // would leave a rest that no command covers.
        string->m_sLength = static_cast<int16_t>(kCharacters / 20);
        richState->AddCommand(string);
    }
    text.SetCurrentState(richState);
    text.m_ucFlags = quarn::TextBase::kWrap;
    uint16_t textHeight = 0;
    for (auto _ : state) {
        quarn::WString copy = Page();  // formatting writes its breaks into a copy
        textHeight = text.FormatText(copy);
        quarn::Rect bounds{};
        // Runs on the copy that FormatText has already put its breaks into, so the order of the
        // two calls matters.
        text.ComputeTextBounds(copy, bounds, nullptr, nullptr);
        benchmark::DoNotOptimize(bounds);
    }
    // The text is set at the font's native height, so dividing the total height by it gives the
    // number of lines.
    state.counters["lines"] = textHeight / font.GetNativeHeight();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
}

void BM_TextLayoutPlainLoop(benchmark::State& state) {
    // Indexed directly by character code, so the font may only hold codes below 128; codes without
    // a glyph keep an advance of 0.
    int32_t advances[128] = {};
    for (const uiwrite::FontGlyph& g : BenchFont().glyphs) advances[g.code] = g.advance;
    int32_t lines = 0;
    for (auto _ : state) {
        std::u16string text(Page().begin(), Page().end());
        const size_t end = text.size();
        size_t lineStart = 0;
        lines = 0;
        while (lineStart < end) {
            int32_t width = 0;
            size_t breakAt = SIZE_MAX;
            size_t i = lineStart;
            for (; i < end; ++i) {
                const char16_t c = text[i];
                width += advances[c & 127];
                // The test on lineStart keeps at least one character on each line, even one wider
                // than the box, so the outer loop always moves on.
                if (width > kBoxWidth && i != lineStart) {
                    // A space that does not fit becomes the break itself and is used up, so the
                    // next line starts after it.
                    if (c == u' ') {
                        text[i] = 1;
                        ++i;
                    } else if (breakAt != SIZE_MAX) {
                        // A space turns into the break mark 1, while a comma stays as text at the
                        // end of its line. With no break noted on the line, neither branch runs
                        // and the line is cut just before the character that did not fit.
                        text[breakAt] = text[breakAt] == u' ' ? char16_t(1) : text[breakAt];
                        i = breakAt + 1;
                    }
                    break;
                }
                // Noted only after the character has passed the width test, so a later break falls
                // back to a place that fits.
                if (c == u' ' || c == u',') breakAt = i;
            }
            int32_t measured = 0;
            // Measures the finished line again, as the width above may include characters moved to
            // the next line. The break mark 1 is below 32 and adds nothing.
            for (size_t k = lineStart; k < i && k < end; ++k)
                if (text[k] >= 32) measured += advances[text[k] & 127];
            benchmark::DoNotOptimize(measured);
            lineStart = i;
            ++lines;
        }
    }
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
}

BENCHMARK(BM_TextLayout);
BENCHMARK(BM_RichTextLayout);
BENCHMARK(BM_TextLayoutPlainLoop);

}  // namespace

int main(int argc, char** argv) {
    // Both rows name the same plain loop as their peer, so the two ratios can be compared with
    // each other.
    return RunBenchmarksWithRatios(argc, argv, {
        {"text layout of 2,000 characters in a 300-pixel box (plain loop over an advance table)", "BM_TextLayout",
         "BM_TextLayoutPlainLoop"},
        {"rich-text layout of 2,000 characters in 40 commands (plain loop over an advance table)",
         "BM_RichTextLayout", "BM_TextLayoutPlainLoop"},
    });
}
