#pragma once
// Widget states: what a keyframe holds and what a widget shows (position,
// rotation, scale, rectangle, colours). Each level adds its own values, the
// properties over them and its channels of a blend; the state also gives the
// widget its local transform (ToParent, FromParent).
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Interpolator.h"

namespace quarn {

class State;
struct ChannelBlender;

// The channels of a state: bits of a state's channel mask, of a widget's
// override mask and of the property keys' channel table.
namespace StateChannel {
enum : uint32_t {
    kColor = 0x1,
    kPositionX = 0x2,
    kPositionY = 0x4,
    kScaleX = 0x8,
    kScaleY = 0x10,
    kRotation = 0x20,
    kOriginX = 0x40,
    kOriginY = 0x80,
    kRectLeft = 0x100,
    kRectRight = 0x200,
    kRectTop = 0x400,
    kRectBottom = 0x800,
    kUScale = 0x1000,
    kVScale = 0x2000,
    kUOffset = 0x4000,
    kVOffset = 0x8000,
    kOutlineWeight = 0x10000,
    kOutlineColor = 0x20000,
    kColor0 = 0x800000,
    kColor1 = 0x1000000,
    kColor2 = 0x2000000,
    kColor3 = 0x4000000,
    kShadowColor = 0x8000000,
    kShadowOffsetX = 0x10000000,
    kShadowOffsetY = 0x20000000,
};
}  // namespace StateChannel

// A blend between two keyframe states at a fraction t, with the interpolation
// type of the later keyframe; the widget adds its override mask.
struct KeyframeBlend {
    float m_fT = 0.0f;
    int32_t m_iInterpolationType = 0;
    State* m_pFrom = nullptr;
    State* m_pTo = nullptr;
    uint32_t m_uiOverrideMask = 0;

    InterpolationContext Context() const { return InterpolationContext{m_fT, m_iInterpolationType}; }
};

class State : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(State, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;

    // The construction values of the class and its bases.
    virtual void Reset();
    // Whether the state holds a rich-text interpolation command.
    virtual bool HasSpecialInterpolation() const { return false; }
    // Each channel: kept when the blend's override mask has it, interpolated
    // from the from-state towards the to-state when the to-state's channel
    // mask has it, else the from-state's value. When the two ends are not of
    // the state's class, the channels of the classes they share blend.
    virtual void Interpolate(const KeyframeBlend& blend);
    void BlendChannels(const State& from, const State& to, const ChannelBlender& blender);
    // The widget's position: (left, top) for a rectangle. A state without a
    // position leaves the point as it is and ignores a new one.
    virtual void GetPosition(Vector2D<short>&) const {}
    virtual void SetPosition(Vector2D<short>) {}
    // The widget's local transform: from its own space to its parent's, and back.
    virtual void ToParent(Vector2D<short>&) const {}
    virtual void FromParent(Vector2D<short>&) const {}

    uint32_t m_uiStateWord = 0;  // the channel mask
    ScreenColor m_UniformColor{0xFFFFFFFFu};
};

class RotationState : public State {
    QUARN_TYPE_INFO_PROPERTIES(RotationState, State)

public:
    static MemoryPool<RotationState> s_Pool;
    QUARN_POOLED_OPERATORS(RotationState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const RotationState& from, const RotationState& to, const ChannelBlender& blender);
    // Turns the point about the origin by the rotation (a positive angle turns
    // x towards y); a rotation of exactly 0 leaves it.
    void ToParent(Vector2D<short>& point) const override;
    void FromParent(Vector2D<short>& point) const override;

    float m_fRotation = 0.0f;  // degrees
    Vector2D<short> m_Origin{10, 10};
};

class PosState : public RotationState {
    QUARN_TYPE_INFO_PROPERTIES(PosState, RotationState)

public:
    static MemoryPool<PosState> s_Pool;
    QUARN_POOLED_OPERATORS(PosState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const PosState& from, const PosState& to, const ChannelBlender& blender);
    void GetPosition(Vector2D<short>& out) const override { out = m_Position; }
    void SetPosition(Vector2D<short> position) override { m_Position = position; }
    // Rotation, then the position.
    void ToParent(Vector2D<short>& point) const override;
    void FromParent(Vector2D<short>& point) const override;

    Vector2D<short> m_Position;
};

class ScaleState : public PosState {
    QUARN_TYPE_INFO_PROPERTIES(ScaleState, PosState)

public:
    static MemoryPool<ScaleState> s_Pool;
    QUARN_POOLED_OPERATORS(ScaleState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const ScaleState& from, const ScaleState& to, const ChannelBlender& blender);
    // The scale first (truncated), then as a PosState; back, a scale below the
    // float epsilon gives 0 for that coordinate.
    void ToParent(Vector2D<short>& point) const override;
    void FromParent(Vector2D<short>& point) const override;

    Vector2D<float> m_Scale{1.0f, 1.0f};
};

class RectState : public RotationState {
    QUARN_TYPE_INFO_PROPERTIES(RectState, RotationState)

public:
    static MemoryPool<RectState> s_Pool;
    QUARN_POOLED_OPERATORS(RectState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const RectState& from, const RectState& to, const ChannelBlender& blender);
    void GetPosition(Vector2D<short>& out) const override { out = {m_Rect.m_sLeft, m_Rect.m_sTop}; }
    // Moves the rectangle there, keeping its width and height.
    void SetPosition(Vector2D<short> position) final {
        const int width = m_Rect.m_sRight - m_Rect.m_sLeft;
        const int height = m_Rect.m_sBottom - m_Rect.m_sTop;
        m_Rect.m_sLeft = position.x;
        m_Rect.m_sTop = position.y;
        m_Rect.m_sRight = static_cast<int16_t>(position.x + width);
        m_Rect.m_sBottom = static_cast<int16_t>(position.y + height);
    }
    // Rotation about the origin (relative to the top left), then (left, top).
    void ToParent(Vector2D<short>& point) const override;
    void FromParent(Vector2D<short>& point) const override;

    Rect m_Rect{0, 20, 0, 20};
};

class ImageState : public RectState {
    QUARN_TYPE_INFO_PROPERTIES(ImageState, RectState)

public:
    static MemoryPool<ImageState> s_Pool;
    QUARN_POOLED_OPERATORS(ImageState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    // The flags come from the from-state whatever the masks say.
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const ImageState& from, const ImageState& to, const ChannelBlender& blender);

    float GetUOffset() const { return m_TextureRegion.m_fLeft; }
    float GetVOffset() const { return m_TextureRegion.m_fTop; }
    float GetUScale() const { return m_TextureRegion.m_fRight; }
    float GetVScale() const { return m_TextureRegion.m_fBottom; }

    // Components in the package's order: u offset, v offset, u scale, v scale.
    Region m_TextureRegion{0.0f, 0.0f, 1.0f, 1.0f};
    bool m_bFlipX = false;
    bool m_bFlipY = false;
    bool m_bActualSize = false;
    // Top left, top right, bottom right, bottom left.
    ScreenColor m_aColors[4] = {ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu),
                                ScreenColor(0xFFFFFFFFu)};
    ScreenColor m_ShadowColor{0xFFFFFFFFu};
    Vector2D<int8_t> m_ShadowOffset;
};

class RectShapeState : public RectState {
    QUARN_TYPE_INFO_PROPERTIES(RectShapeState, RectState)

public:
    static MemoryPool<RectShapeState> s_Pool;
    QUARN_POOLED_OPERATORS(RectShapeState)
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;
    void Reset() override;
    void Interpolate(const KeyframeBlend& blend) override;
    // The channels of this class and its bases, from two ends of this class.
    void BlendChannels(const RectShapeState& from, const RectShapeState& to, const ChannelBlender& blender);

    // OUTLINE_WEIGHT: an int over the weight byte.
    RefPtr<AnonymousType> GetOutlineWeightProperty(AnonymousType* qualifier);
    void SetOutlineWeightProperty(AnonymousType* value, AnonymousType* qualifier);

    uint8_t m_ucOutlineWeight = 1;
    ScreenColor m_OutlineColor{0xFFFFFFFFu};
    ScreenColor m_aColors[4] = {ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu),
                                ScreenColor(0xFFFFFFFFu)};
    ScreenColor m_ShadowColor{0xFFFFFFFFu};
    Vector2D<int8_t> m_ShadowOffset;
};

}  // namespace quarn
