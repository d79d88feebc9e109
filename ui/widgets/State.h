#pragma once
// Widget states: what a keyframe holds and what a widget shows (position,
// rotation, scale, rectangle, colours). Each level adds its own values and
// the properties over them.
#include <cstdint>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"

namespace quarn {

class State : public EngineObject {
    QUARN_TYPE_INFO_PROPERTIES(State, EngineObject)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    QUARN_ACCEPT()
    // The values of the state's record, from a state of this class or a derived one.
    void CopyFrom(const EngineObject& source) override;

    uint32_t m_uiStateWord = 0;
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

    float m_fRotation = 0.0f;
    Vector2D<short> m_Origin;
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

    // POSITION is the rectangle's top-left corner; setting it moves the
    // rectangle and keeps its size. SIZE is its width and height.
    RefPtr<AnonymousType> GetPositionProperty(AnonymousType* qualifier);
    void SetPositionProperty(AnonymousType* value, AnonymousType* qualifier);
    RefPtr<AnonymousType> GetSizeProperty(AnonymousType* qualifier);
    void SetSizeProperty(AnonymousType* value, AnonymousType* qualifier);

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

    Region m_TextureRegion;
    bool m_bFlipX = false;
    bool m_bFlipY = false;
    bool m_bActualSize = false;
    ScreenColor m_aColors[4] = {ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu),
                                ScreenColor(0xFFFFFFFFu)};
    ScreenColor m_ShadowColor;
    Vector2D<short> m_ShadowOffset;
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

    int m_iOutlineWeight = 0;
    ScreenColor m_OutlineColor{0xFFFFFFFFu};
    ScreenColor m_aColors[4] = {ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu), ScreenColor(0xFFFFFFFFu),
                                ScreenColor(0xFFFFFFFFu)};
    ScreenColor m_ShadowColor;
    Vector2D<short> m_ShadowOffset;
};

}  // namespace quarn
