#pragma once
// The binding's factories and the classes they make in place of the
// framework's: materials holding an engine material, textures holding an
// engine texture record, images and rectangle shapes the engine draws, and
// bitmap fonts whose file is a bigfile record. Each bound class keeps its
// base's type record, so packages and casts see the framework class.
#include <cstdint>

#include "ui/binding/GUI_PixmapFont.h"
#include "ui/core/Material.h"
#include "ui/package/Factory.h"
#include "ui/text/Font.h"
#include "ui/widgets/Image.h"

namespace quarn {

class MaterialZQV : public Material {
public:
    static MemoryPool<MaterialZQV> s_Pool;
    QUARN_POOLED_OPERATORS(MaterialZQV)

    // Listed in the material registry while it lives.
    MaterialZQV();
    MaterialZQV(const MaterialZQV&) = delete;
    MaterialZQV& operator=(const MaterialZQV&) = delete;
    ~MaterialZQV() override;

    void* m_pEngineMaterial = nullptr;  // engine material, counted; none until set
};

class TextureKOLM : public Texture {
public:
    static MemoryPool<TextureKOLM> s_Pool;
    QUARN_POOLED_OPERATORS(TextureKOLM)

    // The engine texture record comes with the UI drawing: until then a
    // texture loads nothing and has no size.
    bool Load(const FileName* name) override;
    uint16_t GetWidth() const override { return 0; }
    uint16_t GetHeight() const override { return 0; }

    void* m_pEngineTexture = nullptr;
};

// An image with the engine calls' overrides of its current state, applied
// by its next draw.
class ImageZQV : public Image {
public:
    static MemoryPool<ImageZQV> s_Pool;
    QUARN_POOLED_OPERATORS(ImageZQV)

    // Bits of the pending overrides.
    static constexpr uint32_t kUScale = 0x1;
    static constexpr uint32_t kVScale = 0x2;
    static constexpr uint32_t kUOffset = 0x4;
    static constexpr uint32_t kVOffset = 0x8;
    static constexpr uint32_t kPosition = 0x30;
    static constexpr uint32_t kRotation = 0x40;
    static constexpr uint32_t kWidth = 0x80;
    static constexpr uint32_t kHeight = 0x100;

    uint32_t m_ulPendingOverrides = 0;
    float m_fUScale = 1.0f;
    float m_fVScale = 1.0f;
    float m_fUOffset = 0.0f;
    float m_fVOffset = 0.0f;
    int32_t m_lPositionX = 0;
    int32_t m_lPositionY = 0;
    int32_t m_lWidth = 0;
    int32_t m_lHeight = 0;
    float m_fRotation = 0.0f;
};

class RectShapeZQV : public RectShape {
public:
    static MemoryPool<RectShapeZQV> s_Pool;
    QUARN_POOLED_OPERATORS(RectShapeZQV)
};

class WidgetFactoryZQV : public WidgetFactory {
public:
    Material* CreateMaterial() override { return new MaterialZQV(); }
    Texture* CreateTexture() override { return new TextureKOLM(); }
    Widget* CreateImage() override { return new ImageZQV(); }
    Widget* CreateText() override;
    Widget* CreateRectShape() override { return new RectShapeZQV(); }
};

class FontFactoryZQV : public FontFactory {
public:
    Font* CreatePixmapFont() override { return new PixmapFontZQV(); }
    Font* CreateExternalFont() override { return new ExternalFont(); }
};

}  // namespace quarn
