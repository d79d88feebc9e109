#pragma once
// The binding's bitmap font: a framework bitmap font whose file is a bigfile
// record. Loading asks the engine's loader for the record and parses it when
// it arrives; drawing turns each character into a textured quad of the UI
// quad batch, with bold, italic, underline and inline icons ("\" followed by
// the icon's character).
#include <cstdint>

#include "ui/text/Texts.h"

namespace quarn {

class PixmapFontZQV;

// What a font's load hands the loader as user value; on the engine heap,
// freed by the record handler.
struct FontLoadRequest {
    PixmapFontZQV* m_pFont;       // cleared when the font goes before its record arrives
    uint32_t m_ulZero;
    char m_acName[10];            // at most 9 characters of the font name
    Package* m_pOwner;
    uint32_t m_ulKeyCount;        // 1
    uint32_t* m_pulKeys;          // the font's bigfile key (engine heap)
    char* m_pcName;               // the whole font name (engine heap)
};

// Listed in the font registry while it lives.
class PixmapFontZQV : public PixmapFont {
public:
    static constexpr uint32_t kMaxIcons = 16;
    static constexpr uint32_t kMaxDrawnPages = 2;

    PixmapFontZQV();
    PixmapFontZQV(const PixmapFontZQV&) = delete;
    PixmapFontZQV& operator=(const PixmapFontZQV&) = delete;
    // Out of the registry; the loader's directory no longer names the font.
    ~PixmapFontZQV() override;

    // The file name is a key name; asks the loader for the record. False
    // when the loader refuses the request: the font stays empty.
    bool Load(const FileName* fileName, const char* fontName, Package* owner) override;
    bool Draw(const WChar* text, float x, float y, const text::FontDrawParams& params, uintptr_t a, bool alphaFirst,
              float spaceExtra, int32_t count) override;

    // The font loader's handler of a font record whose bytes the current
    // reader holds: reads the font file of the request's font and frees the
    // request. The font, or none when the record does not read.
    static void* HandleRecord(void* request, int32_t entry);

    // Whether the record has arrived and read.
    bool IsLoaded() const { return m_ucLoaded != 0; }

private:
    FontLoadRequest* m_pRequest = nullptr;  // pending load, none once delivered
    uint8_t m_ucLoaded = 0;
    uint8_t m_ucWarnedPages = 0;
};

}  // namespace quarn
