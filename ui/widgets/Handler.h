/*
 * Declares a small class tree in which each handler carries type info and an enabled value. The
 * classes below Handler come from one macro, so they differ only in name, base and accept code.
 */
#pragma once
// Handlers: objects that areas, pages and elements ask before they draw, tick
// or take input. Counted: the holders share them.
#include <cstdint>

#include "ui/core/Object.h"
#include "ui/core/RefCounted.h"
#include "ui/core/Visitor.h"

namespace quarn {

// Type info comes from EngineObject and the count from RefCounted, so holders should keep a
// handler in a RefPtr.
class Handler : public EngineObject, public RefCounted {
    QUARN_TYPE_INFO(Handler, EngineObject)

public:
    // The factory passes 1.
    explicit Handler(int32_t enabled = 1) : m_iEnabled(enabled) {}
    // Each class must override this, or its objects would report the type of their base.
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    // An integer set by the constructor, 1 unless told otherwise.
    int32_t m_iEnabled;
};

#define QUARN_HANDLER(Class, Base, Accepts)                                   \
    class Class : public Base {                                               \
        QUARN_TYPE_INFO(Class, Base)                                          \
                                                                              \
    public:                                                                   \
        explicit Class(int32_t enabled = 1) : Base(enabled) {}                \
        const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; } \
        Accepts                                                               \
    };
// An empty third argument adds no accept code, so such a class keeps what it inherits.
QUARN_HANDLER(AreaHandler, Handler, QUARN_ACCEPT())
QUARN_HANDLER(PageHandler, AreaHandler, QUARN_ACCEPT())
QUARN_HANDLER(TextScrollerPageHandler, PageHandler, )
QUARN_HANDLER(DrawHandler, Handler, QUARN_ACCEPT())
QUARN_HANDLER(TextScrollerDrawHandler, DrawHandler, )
QUARN_HANDLER(EventHandler, Handler, QUARN_ACCEPT())
QUARN_HANDLER(TextScrollerEventHandler, EventHandler, )
#undef QUARN_HANDLER

}  // namespace quarn
