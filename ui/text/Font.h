#pragma once
// Fonts of the UI: a font is counted (packages and texts share it), named,
// and loads itself from a font file; a font family names the font a text
// uses. The font server keeps the fonts shared between packages and makes
// new ones through its font factory.
#include <cstdint>
#include <vector>

#include "ui/core/File.h"
#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/RefCounted.h"
#include "ui/core/String.h"
#include "ui/core/CreatorTable.h"
#include "ui/core/Visitor.h"

namespace quarn {

class Package;

class Font : public EngineObject, public RefCounted {
    QUARN_TYPE_INFO(Font, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // A font given no file loads nothing and answers false.
    virtual bool Load(const FileName* fileName, const char* fontName, Package* owner);

    const String& GetName() const { return m_Name; }

    String m_Name;
};

class GlyphFont : public Font {
    QUARN_TYPE_INFO(GlyphFont, Font)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

// A bitmap font read from a "qrf" file.
class PixmapFont : public GlyphFont {
    QUARN_TYPE_INFO(PixmapFont, GlyphFont)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // False without a file name or a font name; otherwise keeps the name,
    // opens the file and checks its tag, version and byte-order marker.
    bool Load(const FileName* fileName, const char* fontName, Package* owner) override;

    int16_t m_sVersion = 0;
};

// A font that another system draws: it needs no file.
class ExternalFont : public Font {
    QUARN_TYPE_INFO(ExternalFont, Font)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    bool Load(const FileName* fileName, const char* fontName, Package* owner) override;
    // The metrics of an ExternalFont record: the height, the rest cleared.
    void SetNativeHeight(uint8_t height);

    uint8_t m_ucNativeHeight = 0;
    uint8_t m_aucMetrics[4] = {};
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
    void SetBaseFileName(const char* text);
    FileName* GetBaseFileName();

    // The registered font of the name, else a new one of the class loaded
    // from the file (relative to the base name) and registered; none when it
    // cannot be made or does not load.
    RefPtr<Font> GetSharedFont(const TypeInfo* fontClass, const char* fontName, const char* fileName,
                               Package* owner);
    RefPtr<Font> FindFont(const char* fontName) const;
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
