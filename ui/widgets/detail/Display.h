#pragma once
// The display services of the framework: the display stack (the one record
// of drawing state: display size, colour, mask and override stacks) and the
// three drawing interfaces the widgets draw and read keys through (Render,
// MatrixStack, KeyMapper). The interfaces' bodies are empty: whoever embeds
// the framework derives from them and installs its own; while an instance
// pointer is unset, callers behave as if the empty base were installed.
#include <cstdint>

#include "ui/core/Core.h"

namespace quarn {

class Material;
struct ButtonEvent;

enum MaskMode : int32_t { kNoMask = 0, kSetMask = 1, kUseMask = 2, kUseMaskInverted = 3 };

class DisplayStack;
QUARN_DECLARE_SINGLETON(DisplayStack)

class DisplayStack : public Singleton<DisplayStack> {
    QUARN_TYPE_INFO(DisplayStack, Singleton<DisplayStack>)

public:
    static constexpr uint8_t kLevels = 10;

    DisplayStack();
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<DisplayStack>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<DisplayStack>::CastTo(type);
    }

    // Colour stack: each channel multiplies as (a * b) >> 8.
    void ModulateColor(ScreenColor color);
    void PushColor(ScreenColor color);
    // A level holding the colour itself, not modulated by the one below.
    void PushReplacingColor(ScreenColor color);
    void PopColor();
    ScreenColor GetColor() const { return m_aColors[m_ucColorDepth]; }
    // The top colour multiplied by `color`; the stack is unchanged.
    ScreenColor GetModulatedColor(ScreenColor color) const;
    // Writes the top colour multiplied by `color` into the level above the
    // top; the depth stays.
    void ComputeModulatedColor(ScreenColor color);

    // Blending stack: the mask mode of each level and the mask depths.
    MaskMode SetBlendingMode(MaskMode mode);
    void PushBlending();
    void PopBlending();
    MaskMode GetMaskMode() const { return m_aMaskModes[m_ucBlendingDepth]; }
    // The depth the next quad is drawn at.
    float GetMaskDepth() const;
    // Depths and step back to their base, the top level to NOMASK, the
    // binding cache cleared; the stack depths stay.
    void ResetBlending();

    // Override stacks: what the text widgets and images show instead of
    // their own text and material while a container draws its area.
    void PushTextOverride(const void* text, const void* companion);
    void PopTextOverride();
    const void* GetTextOverride() const { return m_apOverrideTexts[m_ucTextOverrideDepth]; }
    const void* GetTextOverrideCompanion() const { return m_apOverrideCompanions[m_ucTextOverrideDepth]; }
    void PushMaterialOverride(Material* material);
    void PopMaterialOverride();
    Material* GetMaterialOverride() const { return m_apOverrideMaterials[m_ucMaterialOverrideDepth]; }

    void SetDisplaySize(int16_t width, int16_t height) {
        m_sDisplayWidth = width;
        m_sDisplayHeight = height;
    }
    int16_t GetDisplayWidth() const { return m_sDisplayWidth; }
    int16_t GetDisplayHeight() const { return m_sDisplayHeight; }
    void SetDisplayOffset(int16_t x, int16_t y) {
        m_sDisplayOffsetX = x;
        m_sDisplayOffsetY = y;
    }

    uint8_t GetColorDepth() const { return m_ucColorDepth; }
    uint8_t GetBlendingDepth() const { return m_ucBlendingDepth; }
    uint8_t GetTextOverrideDepth() const { return m_ucTextOverrideDepth; }
    uint8_t GetMaterialOverrideDepth() const { return m_ucMaterialOverrideDepth; }
    // Pushes refused because a stack was full, not yet taken back by a pop.
    uint32_t GetRefusedPushes() const {
        return m_auiRefused[0] + m_auiRefused[1] + m_auiRefused[2] + m_auiRefused[3];
    }

    static DisplayStack* Get() { return s_pInstance; }
    static void SetInstance(DisplayStack* stack) { s_pInstance = stack; }

    uint8_t m_ucTextOverrideDepth = 0;
    const void* m_apOverrideTexts[kLevels] = {};
    const void* m_apOverrideCompanions[kLevels] = {};
    uint8_t m_ucMaterialOverrideDepth = 0;
    Material* m_apOverrideMaterials[kLevels] = {};
    int16_t m_sDisplayWidth = 640;
    int16_t m_sDisplayHeight = 480;
    int16_t m_sDisplayOffsetX = 0;
    int16_t m_sDisplayOffsetY = 0;
    uint8_t m_ucColorDepth = 0;
    ScreenColor m_aColors[kLevels];
    uint8_t m_ucBlendingDepth = 0;
    MaskMode m_aMaskModes[kLevels] = {};
    float m_fMaskDepth = 1.0f;
    float m_fPreviousMaskDepth = 1.0f;
    float m_fDepthStep = 0.01f;
    float m_afSavedMaskDepths[kLevels] = {};
    uint8_t m_ucBlendingChanged = 1;
    // Binding cache: what the engine binding last applied.
    int32_t m_iLastBlendingMode = -1;
    uint8_t m_ucLastAlphaBlendFirst = 0;

private:
    enum StackKind : uint8_t { kColorStack, kBlendingStack, kTextStack, kMaterialStack };
    // Whether a push may go above `depth`; a refused push is counted so that
    // its pop takes back the count instead of a level.
    bool MayPush(uint8_t depth, StackKind kind);
    bool PopRefused(StackKind kind);

    uint32_t m_auiRefused[4] = {};
    static DisplayStack* s_pInstance;
};

// A transform of the matrix stack: a point p lands at
// (p.x * scale x + translation x, p.y * scale y + translation y). The 2x2
// matrix is carried along by Push; nothing reads it.
struct alignas(16) MatrixStackEntry {
    float m_fM00 = 1.0f;
    float m_fM01 = 0.0f;
    float m_fM10 = 0.0f;
    float m_fM11 = 1.0f;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    float m_fTranslationX = 0.0f;
    float m_fTranslationY = 0.0f;
};

class MatrixStack;
QUARN_DECLARE_SINGLETON(MatrixStack)

// The stack of 2D transforms widgets place their quads under. Callers push
// before they transform and pop after they draw.
class MatrixStack : public Singleton<MatrixStack> {
    QUARN_TYPE_INFO(MatrixStack, Singleton<MatrixStack>)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<MatrixStack>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<MatrixStack>::CastTo(type);
    }

    // Copies the top transform; the base leaves the record as it is.
    virtual void GetTop(MatrixStackEntry&) const {}
    virtual void Push() {}
    virtual void Pop() {}
    virtual void Translate(float, float, float) {}
    virtual void Scale(float, float, float) {}
    // Pivot, then the angle in degrees.
    virtual void Rotate(float, float, float, float) {}

    static MatrixStack* Get() { return s_pInstance; }
    static void SetInstance(MatrixStack* stack) { s_pInstance = stack; }
    // The installed stack, else the empty base.
    static MatrixStack& Use();

private:
    static MatrixStack* s_pInstance;
};

class Render;
QUARN_DECLARE_SINGLETON(Render)

// The hooks around and inside the drawing of a page stack, a page, a widget
// and each of its quads. Corners: 0 top left, 1 top right, 2 bottom right,
// 3 bottom left.
class Render : public Singleton<Render> {
public:
    virtual void SetMaskMode(int32_t) {}
    virtual void SetBlending(int32_t, bool) {}
    virtual void SetAddressing(int32_t, int32_t) {}
    virtual void BeginPrimitives() {}
    virtual void EndPrimitives() {}
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void BeginPage() {}
    virtual void EndPage() {}
    virtual void SetMaterial(const Material*) {}
    virtual void DrawQuad() {}
    virtual void BeginWidget(const TypeInfo*) {}
    // x, y in the widget's local space, z the display stack's mask depth.
    virtual void SetCornerPosition(int, float, float, float) {}
    virtual void SetCornerColor(int, const ScreenColor*) {}
    virtual void SetCornerTexCoord(int, float, float) {}

    static Render* Get() { return s_pInstance; }
    static void SetInstance(Render* render) { s_pInstance = render; }
    // The installed Render, else the empty base.
    static Render& Use();

private:
    static Render* s_pInstance;
};

class KeyMapper;
QUARN_DECLARE_SINGLETON(KeyMapper)

// Whether a raw button event is the key of a logical widget action; the base
// knows no key.
class KeyMapper : public Singleton<KeyMapper> {
public:
    // 0 no key, 1 validate, 2 cancel, 3 left, 4 right, 5 up, 6 down, 7 start,
    // 8 end, 9 delete backwards, 10 delete forwards.
    virtual bool MatchesEditBoxAction(int32_t, const ButtonEvent*) { return false; }
    // 0 up, 1 down, 2 left, 3 right, 4 validate, 5 cancel.
    virtual bool MatchesButtonAction(int32_t, const ButtonEvent*) { return false; }
    // 0 up, 1 down, 2 left, 3 right, 4 start, 5 end, 6 validate, 7 cancel.
    virtual bool MatchesListBoxAction(int32_t, const ButtonEvent*) { return false; }
    virtual bool MatchesSliderAction(int32_t, const ButtonEvent*) { return false; }

    static KeyMapper* Get() { return s_pInstance; }
    static void SetInstance(KeyMapper* mapper) { s_pInstance = mapper; }
    // The installed mapper, else the empty base.
    static KeyMapper& Use();

private:
    static KeyMapper* s_pInstance;
};

class Interpolator;
QUARN_DECLARE_SINGLETON(Interpolator)
class TimingStrategyManager;

}  // namespace quarn
