#pragma once
// The display services of the framework: the display stack (render state:
// display size, offsets) and the matrix stack. Only what their type records
// and the framework engine need is here; drawing comes with the pages.
#include <cstdint>

#include "ui/core/Singleton.h"
#include "ui/core/TypeInfo.h"

namespace quarn {

class DisplayStack;
QUARN_DECLARE_SINGLETON(DisplayStack)

class DisplayStack : public Singleton<DisplayStack> {
    QUARN_TYPE_INFO(DisplayStack, Singleton<DisplayStack>)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<DisplayStack>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<DisplayStack>::CastTo(type);
    }

    uint16_t m_usDisplayWidth = 640;
    uint16_t m_usDisplayHeight = 480;
    int16_t m_sDisplayOffsetX = 0;
    int16_t m_sDisplayOffsetY = 0;

    static DisplayStack* Get() { return s_pInstance; }
    static void SetInstance(DisplayStack* stack) { s_pInstance = stack; }

private:
    static DisplayStack* s_pInstance;
};

class MatrixStack;
QUARN_DECLARE_SINGLETON(MatrixStack)

class MatrixStack : public Singleton<MatrixStack> {
    QUARN_TYPE_INFO(MatrixStack, Singleton<MatrixStack>)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<MatrixStack>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<MatrixStack>::CastTo(type);
    }
};

// Services of the widgets whose classes come later; their singleton type
// records are registered here already.
class Interpolator;
class Render;
class KeyMapper;
class TimingStrategyManager;

}  // namespace quarn
