#pragma once
// The two widgets that draw quads themselves: the image (a region of a
// material's texture, with corner colours and a shadow) and the rectangle
// shape (an untextured fill and outline, with a shadow). Both draw through
// the Render hooks and the matrix stack, reading the display stack.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Widget.h"

namespace quarn {

class ImageState;
class RectShapeState;

// Values of BlendingMode: 0 "Normal" to 26 "Custom4"; 27 stands for a
// missing mode. Values of AddressingMode: 0 "Wrap", 1 "Mirror", 2 "Clamp",
// 3 "Border"; 4 stands for a missing mode.
inline constexpr int32_t kBlendingModeOnlyAlpha = 22;
inline constexpr int32_t kBlendingModeCount = 27;
inline constexpr int32_t kAddressingModeClamp = 2;

class Image : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(Image, Widget)

public:
    static MemoryPool<Image> s_Pool;
    QUARN_POOLED_OPERATORS(Image)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The current state, the material, the modes and the alpha-blend-first bit.
    void CopyFrom(const EngineObject& source) override;

    // The shadow quad (when offset), then the image quad; the display stack's
    // material override replaces the image's own material.
    void Draw() override;
    // With the actual-size flag, GetRect; else the state's width and height.
    Rect& GetSize(Rect& rect) const override;
    // The pixel size of the own material's region on its texture, at (0, 0).
    Rect GetRect() const override;
    // Keyframe states with the actual-size flag blend with the pixel size.
    void ApplyKeyframe(KeyframeBlend& blend) override;

    // One quad of `rect` through the Render, under the state's transform;
    // nothing when the material has no texture.
    void DrawTexturedQuad(const ImageState& state, const Material& material, int32_t blendingMode,
                          bool alphaBlendFirst, const Rect& rect, const ScreenColor colors[4]) const;

    // The properties store the low byte of the blending mode and the low four
    // bits of each addressing mode.
    RefPtr<AnonymousType> GetBlendingModeValue(AnonymousType* qualifier);
    void SetBlendingModeValue(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetAddressingUProperty(AnonymousType* qualifier);
    void SetAddressingUProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetAddressingVProperty(AnonymousType* qualifier);
    void SetAddressingVProperty(AnonymousType* value, AnonymousType* qualifier);

    Material* m_pMaterial = nullptr;  // not owned
    BlendingMode m_BlendingMode{};
    AddressingMode m_AddressingU{kAddressingModeClamp};
    AddressingMode m_AddressingV{kAddressingModeClamp};
    bool m_bAlphaBlendFirst = false;
};

class RectShape : public Widget {
    QUARN_TYPE_INFO_PROPERTIES(RectShape, Widget)

public:
    static MemoryPool<RectShape> s_Pool;
    QUARN_POOLED_OPERATORS(RectShape)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The current state, the flags and the blending mode.
    void CopyFrom(const EngineObject& source) override;

    // Shadow, fill (inset by the outline weight), outline.
    void Draw() override;

    // One untextured quad at the display stack's mask depth.
    void DrawColoredQuad(int32_t blendingMode, float left, float right, float top, float bottom,
                         const ScreenColor colors[4]) const;
    // Four bars inside (x0, x1, y0, y1): top, right, bottom, left.
    void DrawOutline(ScreenColor color, float weight, float x0, float x1, float y0, float y1) const;

    // 0 below 27 (a missing mode counts as 27); else 1, with a message, and
    // the mode set to 0 when fixing.
    static int ValidateBlendingMode(RectShape* shape, AnonymousType* value, uint8_t fix, AnonymousType* fallback,
                                    String* messageSink);
    RefPtr<AnonymousType> GetBlendingModeValue(AnonymousType* qualifier);
    void SetBlendingModeValue(AnonymousType* value, AnonymousType* qualifier);
    int ValidateBlendingModeValue(AnonymousType* value, AnonymousType* qualifier, uint8_t fix,
                                     AnonymousType* fallback, String* messageSink);

    BlendingMode m_BlendingMode{};
    bool m_bOutline = false;
    bool m_bFilled = true;
};

}  // namespace quarn
