#pragma once
// Small framework classes for the tests: a shape with properties of every
// compound kind, a holder that delegates what it does not declare to a
// shape, a class without properties of its own, and a keyframe class.
#include <vector>

#include "ui/core/detail/Property.h"
#include "ui/core/detail/UserData.h"

namespace probekit {

using quarn::AnonymousType;
using quarn::RefPtr;

class Shape : public quarn::UserData {
    QUARN_TYPE_INFO_PROPERTIES(Shape, quarn::UserData)

public:
    static quarn::MemoryPool<Shape> s_Pool;
    QUARN_POOLED_OPERATORS(Shape)

    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    RefPtr<AnonymousType> GetPosition(AnonymousType*);
    void SetPosition(AnonymousType* value, AnonymousType*);
    RefPtr<AnonymousType> GetColor(AnonymousType*);
    void SetColor(AnonymousType* value, AnonymousType*);
    RefPtr<AnonymousType> GetRegion(AnonymousType*);
    void SetRegion(AnonymousType* value, AnonymousType*);
    RefPtr<AnonymousType> GetEnabled(AnonymousType*);
    void SetEnabled(AnonymousType* value, AnonymousType*);
    RefPtr<AnonymousType> GetBlending(AnonymousType*);
    void SetBlending(AnonymousType* value, AnonymousType*);
    RefPtr<AnonymousType> GetRangeMax(AnonymousType*);
    void SetRangeMax(AnonymousType* value, AnonymousType*);
    // RANGE_MAX must lie in 0..100; with the fix flag the value is clamped.
    int ValidateRangeMax(AnonymousType* value, AnonymousType*, uint8_t fix, AnonymousType* fallback,
                         quarn::String* sink);

    quarn::Vector2D<short> m_Position{0, 0};
    quarn::ScreenColor m_Color{0};
    quarn::Region m_Region{};
    bool m_bEnabled = true;
    int32_t m_iBlending = 0;
    int32_t m_iRangeMax = 0;
};

// Declares FRAME_RATE; everything else goes to its delegate shape.
class Holder : public quarn::UserData {
    QUARN_TYPE_INFO_PROPERTIES(Holder, quarn::UserData)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    RefPtr<AnonymousType> GetFrameRate(AnonymousType*);
    void SetFrameRate(AnonymousType* value, AnonymousType*);

    quarn::EngineObject* m_pDelegate = nullptr;
    int32_t m_iFrameRate = 25;
    // What the override hook answers for this holder; 0 answers s_iOverrideAnswer.
    int m_iOverrideAnswer = 0;

    struct Notice {
        quarn::EngineObject* object;
        int32_t id;
        int code;
    };
    static std::vector<Notice>& Notices();
    static int s_iOverrideAnswer;
};

// A subclass of Holder without declarations of its own.
class SubHolder : public Holder {
    QUARN_TYPE_INFO(SubHolder, Holder)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

// No property set of its own: answers the NamedObject set.
class Plain : public quarn::UserData {
    QUARN_TYPE_INFO(Plain, quarn::UserData)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

// The keyframe class of links.
class Keyframe : public quarn::UserData {
    QUARN_TYPE_INFO(Keyframe, quarn::UserData)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

class KeyframeChild : public Keyframe {
    QUARN_TYPE_INFO(KeyframeChild, Keyframe)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

}  // namespace probekit
