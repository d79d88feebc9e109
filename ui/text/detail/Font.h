#pragma once
// Fonts of the UI: a font is counted (packages and texts share it), named,
// and loads itself from a font file; a font family names the font a text
// uses. The font server keeps the fonts shared between packages and makes
// new ones through its font factory.
//
// Bitmap fonts list the glyphs of one face at one pixel height, each glyph a
// rectangle on one of a few texture pages; a glyph map turns a 16-bit
// character into a glyph index.
#include <cstdint>
#include <vector>

#include "ui/core/Core.h"

namespace quarn {

class Package;
class Material;
class ReadSerializer;
namespace text {
struct FontDrawParams;
}

class Font : public EngineObject, public RefCounted {
    QUARN_TYPE_INFO(Font, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // A font given no file loads nothing and answers false.
    virtual bool Load(const FileName* fileName, const char* fontName, Package* owner);
    // Draws `count` characters of `text` with the pen at (x, y), y counted
    // upward from the bottom of the display. `a` is passed through for the
    // font's own use; `alphaFirst` is the text's alpha-blend-first flag;
    // `spaceExtra` widens every space. Whether anything was drawn.
    virtual bool Draw(const WChar* text, float x, float y, const text::FontDrawParams& params, uintptr_t a,
                      bool alphaFirst, float spaceExtra, int32_t count);
    // The advance of the character, in font units.
    virtual int32_t GetCharWidth(WChar character) const;
    // The advances of the characters before the first code below 32.
    virtual int32_t GetTextWidth(const WChar* text) const;
    // The advances of characters 0 to 255 as GetCharWidth answers them, when
    // the font keeps them in a table; null otherwise. Layout loops measure
    // through it without a call per character.
    virtual const int16_t* GetAdvanceTable() const { return nullptr; }
    virtual bool IsScalable() const { return false; }

    const String& GetName() const { return m_Name; }
    uint8_t GetNativeHeight() const { return m_ucNativeHeight; }

    String m_Name;
    uint8_t m_ucNativeHeight = 0;
    uint8_t m_aucMetrics[4] = {};
};

// One glyph: its box in font units around the pen (offset y upward from the
// baseline to the top) and its rectangle on its page, v counted from the
// page's bottom edge.
struct Glyph {
    uint16_t m_uwCode = 0;
    uint16_t m_uwWidth = 0;
    uint16_t m_uwHeight = 0;
    int16_t m_wOffsetX = 0;
    int16_t m_wOffsetY = 0;
    int16_t m_wAdvance = 0;
    float m_fULeft = 0.0f;
    float m_fVTop = 0.0f;
    float m_fURight = 0.0f;
    float m_fVBottom = 0.0f;
    uint16_t m_uwPage = 0;
};

// Character to glyph index: one page of 256 indices per high byte, made on
// the first entry set in it and filled with the default index.
class GlyphMap {
    QUARN_HOOK_OPERATORS()

public:
    static constexpr uint32_t kPages = 256;

    GlyphMap() = default;
    GlyphMap(const GlyphMap&) = delete;
    GlyphMap& operator=(const GlyphMap&) = delete;
    ~GlyphMap() { Clear(); }

    // Glyph 0 for a character whose page is missing.
    uint16_t Find(WChar character) const {
        const uint16_t* page = m_apPages[character >> 8];
        return page ? page[character & 0xFF] : 0;
    }
    // False when the page cannot be made.
    bool Set(WChar character, uint16_t index);
    void SetDefault(uint16_t index) { m_uwDefault = index; }
    uint16_t GetDefault() const { return m_uwDefault; }
    bool HasPage(uint32_t high) const { return high < kPages && m_apPages[high]; }
    void Clear();

private:
    uint16_t* m_apPages[kPages] = {};
    uint16_t m_uwDefault = 0;
};

class GlyphFont : public Font {
    QUARN_TYPE_INFO(GlyphFont, Font)

public:
    GlyphFont() = default;
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;
    ~GlyphFont() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    // Frees the old glyphs, makes `count` cleared ones and clears the map.
    // False, with the count left 0, when the array cannot be made.
    bool SetGlyphCount(uint16_t count);
    uint16_t GetGlyphCount() const { return m_uwGlyphCount; }
    // The glyph of the index, none for an index not below the count.
    const Glyph* GetGlyph(uint32_t index) const { return index < m_uwGlyphCount ? &m_pGlyphs[index] : nullptr; }
    // Writable access makes the advance table stale until it is built again.
    Glyph* GetGlyph(uint32_t index) {
        m_bAdvancesReady = false;
        return index < m_uwGlyphCount ? &m_pGlyphs[index] : nullptr;
    }
    // The glyph the map gives the character; none when the map's index is
    // not a glyph of the font.
    const Glyph* FindGlyph(WChar character) const { return GetGlyph(m_Map.Find(character)); }
    GlyphMap& GetMap() {
        m_bAdvancesReady = false;
        return m_Map;
    }
    const GlyphMap& GetMap() const { return m_Map; }

    float m_fUnderlineOffset = 0.0f;
    float m_fUnderlineThickness = 0.0f;

protected:
    // The advances of characters 0 to 255 from the current glyphs and map.
    void BuildAdvanceTable();
    int16_t m_awAdvances[256] = {};
    bool m_bAdvancesReady = false;

private:
    uint16_t m_uwGlyphCount = 0;
    Glyph* m_pGlyphs = nullptr;
    GlyphMap m_Map;
};

// A bitmap font read from a "Quarn Font" file.
class PixmapFont : public GlyphFont {
    QUARN_TYPE_INFO(PixmapFont, GlyphFont)

public:
    enum TextureFormat : int32_t { kFormatNone = -1, kFormatTga = 0, kFormatTga32 = 1, kFormatDxt3 = 2 };
    struct Page {
        FileName* m_pFileName = nullptr;  // owned
        Material* m_pMaterial = nullptr;  // owned
    };
    static constexpr int16_t kOldestVersion = 110;
    static constexpr int16_t kNewestVersion = 160;

    PixmapFont() = default;
    PixmapFont(const PixmapFont&) = delete;
    PixmapFont& operator=(const PixmapFont&) = delete;
    ~PixmapFont() override;
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // False without a file name or a font name; otherwise keeps the name,
    // reads the file and, from version 130 on, makes the page materials.
    bool Load(const FileName* fileName, const char* fontName, Package* owner) override;
    // The framework's own draw, through the Render hooks.
    bool Draw(const WChar* text, float x, float y, const text::FontDrawParams& params, uintptr_t a, bool alphaFirst,
              float spaceExtra, int32_t count) override;
    // Advance of the character's glyph; 0 when it has none.
    int32_t GetCharWidth(WChar character) const override;
    int32_t GetTextWidth(const WChar* text) const override;
    // Built once a font file is read; stale after writable glyph or map access.
    const int16_t* GetAdvanceTable() const override { return m_bAdvancesReady ? m_awAdvances : nullptr; }
    bool IsScalable() const override { return true; }
    // A material per page, its texture loaded from the page's file name.
    virtual bool CreatePageMaterials(const FileName* fontFile, Package* owner);

    // Reads a whole font file through the serializer; the font's file name
    // is the base of its page names. False, with a message, when the file is
    // refused; the font then keeps no glyphs and no pages.
    bool ReadFontFile(ReadSerializer& in, const FileName* fontFile);

    uint32_t GetPageCount() const { return m_ucPageCount; }
    const Page* GetPage(uint32_t index) const { return index < m_Pages.size() ? &m_Pages[index] : nullptr; }
    // The material of a glyph's page, none when the page is not the font's.
    Material* GetPageMaterial(const Glyph& glyph) const;

    int32_t m_lTextureFormat = kFormatTga32;
    uint8_t m_ucFlag = 0;
    int16_t m_sVersion = 0;

protected:
    void ClearPages();
    std::vector<Page, Allocator<Page>> m_Pages;
    uint8_t m_ucPageCount = 0;

private:
    bool ReadBody(ReadSerializer& in, const FileName* fontFile, const char* fileText);
};

// A font that another system draws: it needs no file.
class ExternalFont : public Font {
    QUARN_TYPE_INFO(ExternalFont, Font)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    bool Load(const FileName* fileName, const char* fontName, Package* owner) override;
    bool Draw(const WChar*, float, float, const text::FontDrawParams&, uintptr_t, bool, float, int32_t) override {
        return false;
    }
    int32_t GetCharWidth(WChar) const override { return 0; }
    int32_t GetTextWidth(const WChar*) const override { return 0; }
    // The metrics of an ExternalFont record: the height, the rest cleared.
    void SetNativeHeight(uint8_t height);

    uint32_t m_uiExtra = 0;
};

class FontFamily : public NamedObject {
    QUARN_TYPE_INFO(FontFamily, NamedObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()

    Font* m_pFont = nullptr;  // owned by a package
};

class FontFactory {
    QUARN_HOOK_OPERATORS()

public:
    FontFactory();
    FontFactory(const FontFactory&) = delete;
    FontFactory& operator=(const FontFactory&) = delete;
    // A font of the class, or of its nearest registered base; none when
    // neither has a creator.
    virtual Font* Create(const TypeInfo* type);
    virtual ~FontFactory() = default;
    virtual FontFamily* CreateFontFamily();
    virtual Font* CreatePixmapFont();
    // None here: whoever embeds the framework supplies external fonts.
    virtual Font* CreateExternalFont();

private:
    using Forwarder = Font* (*)(FontFactory&);
    CreatorTable<Forwarder> m_Creators;
};

// The fonts shared between packages, by name (letter case ignored).
class FontServer {
    QUARN_HOOK_OPERATORS()

public:
    // Takes the factory.
    explicit FontServer(FontFactory* factory) : m_pFactory(factory) {}
    FontServer(const FontServer&) = delete;
    FontServer& operator=(const FontServer&) = delete;
    virtual ~FontServer();

    FontFactory* GetFontFactory() const { return m_pFactory; }
    // Font files named in packages are resolved relative to this name.
    void SetBaseDirectory(const char* text);
    FileName* GetBaseFileName();

    // The registered font of the name, else a new one of the class loaded
    // from the file (relative to the base name) and registered; none when it
    // cannot be made or does not load.
    RefPtr<Font> GetFont(const char* fontName, const char* fileName, const TypeInfo* fontClass, Package* owner);
    RefPtr<Font> Find(const char* fontName) const;
    // Drops every font that only the server still holds.
    void ReleaseUnusedFonts();
    uint32_t GetFontCount() const { return static_cast<uint32_t>(m_Fonts.size()); }

    static FontServer* Get() { return s_pInstance; }
    static void SetInstance(FontServer* server) { s_pInstance = server; }

private:
    std::vector<RefPtr<Font>, Allocator<RefPtr<Font>>> m_Fonts;
    FontFactory* m_pFactory;
    String m_BaseText;
    FileName* m_pBaseName = nullptr;
    static FontServer* s_pInstance;
};

}  // namespace quarn
